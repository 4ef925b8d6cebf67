#include "logbooks/log_book_host.h"

namespace {
LogBookHost *g_host = nullptr;
}

LogBookHost *Anfitrion()
{
    return g_host;
}

void SetLogBookHost(LogBookHost *host)
{
    g_host = host;
}
