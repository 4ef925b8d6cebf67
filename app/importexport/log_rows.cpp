/*
 * Creates rows at full width, so every column index is already valid.
 */
#include "importexport/log_rows.h"

namespace orv::ie
{

TLogRow EmptyLogRow()
{
    return TLogRow(kLogColumns);
}

} // namespace orv::ie
