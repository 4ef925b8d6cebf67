/*
 * Works out where a codec library lies and loads it at run time. RutaBibliotecaCodec turns a file
 * name into the absolute path that Cargar insists on, and Simbolo looks up entries in the loaded
 * module.
 */
#include "ft8window/ft8_codec_binding.h"

#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>

namespace
{

std::mutex g_carpetaMutex;
QString g_carpetaPruebas;

} // namespace

QString ArchivoBrisa64()
{
    return QStringLiteral("libBrisa64.so");
}

QString ArchivoBrisa64x()
{
    return QStringLiteral("libBrisa64x.so");
}

std::shared_ptr<TBibliotecaBrisa> TBibliotecaBrisa::Cargar(const QString &ruta)
{
    // Only an absolute path: never a search through the system's library
    // path, which could load some other file of the same name.
    if (!QFileInfo(ruta).isAbsolute())
        return nullptr;
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's names out of later loads.
    void *modulo = dlopen(QFile::encodeName(ruta).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!modulo)
        return nullptr;
    return std::shared_ptr<TBibliotecaBrisa>(new TBibliotecaBrisa(modulo));
}

TBibliotecaBrisa::~TBibliotecaBrisa()
{
    // Pointers got from Simbolo must not be used after this, so their users have to hold the
    // shared_ptr.
    if (modulo_)
        dlclose(modulo_);
}

void *TBibliotecaBrisa::Simbolo(const char *nombre) const
{
    return modulo_ ? dlsym(modulo_, nombre) : nullptr;
}

QString RutaBibliotecaCodec(const QString &archivo)
{
    QString carpeta;
    {
        // Copied under the lock, so the path work below runs without it.
        std::lock_guard<std::mutex> lock(g_carpetaMutex);
        carpeta = g_carpetaPruebas;
    }
    const QString ruta = carpeta.isEmpty() ? orv::ShippedFile(archivo) : QDir(carpeta).filePath(archivo);
    return QFileInfo(ruta).absoluteFilePath();
}

void SetCarpetaCodecForTests(const QString &carpeta)
{
    std::lock_guard<std::mutex> lock(g_carpetaMutex);
    g_carpetaPruebas = carpeta;
}
