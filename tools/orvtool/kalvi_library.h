// The modem engine library loaded from the program's folder, as the digital
// modes window loads it, with the exports the kalvi-* verbs use.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <string>
#include <type_traits>

#include "kalvi64.h"

// Binds fifteen C entry points of the modem library to typed function pointers. The pointers start
// null and are filled by Load(), so a caller must get true from it before calling through any of
// them. Each pointer takes its type from the declaration in kalvi64.h, so a changed signature
// there changes the pointer type here too.
struct KalviLibrary {
    // Computed when the object is constructed, so the QCoreApplication must already exist for
    // applicationDirPath() to give the folder.
    QLibrary lib{QDir(QCoreApplication::applicationDirPath()).filePath("libKalvi64.so")};
    decltype(&Kalvi64_Create) Create = nullptr;
    decltype(&Kalvi64_Destroy) Destroy = nullptr;
    decltype(&Kalvi64_SetCallbacks) SetCallbacks = nullptr;
    decltype(&Kalvi64_SetActive) SetActive = nullptr;
    decltype(&Kalvi64_SetMode) SetMode = nullptr;
    decltype(&Kalvi64_SetSpeed) SetSpeed = nullptr;
    decltype(&Kalvi64_SetRxCarrier) SetRxCarrier = nullptr;
    decltype(&Kalvi64_SetAFC) SetAFC = nullptr;
    decltype(&Kalvi64_SetSQLevel) SetSQLevel = nullptr;
    decltype(&Kalvi64_SetReqRX) SetReqRX = nullptr;
    decltype(&Kalvi64_SetTX) SetTX = nullptr;
    decltype(&Kalvi64_SetModGain) SetModGain = nullptr;
    decltype(&Kalvi64_GetTxState) GetTxState = nullptr;
    decltype(&Kalvi64_Dispatch) Dispatch = nullptr;
    decltype(&Kalvi64_SetSoundFiles) SetSoundFiles = nullptr;

    // False with the reason when the library or one of its exports is missing.
    bool Load(std::string &error)
    {
        bool ok = true;
        const auto bind = [&](auto &fn, const char *name) {
            // resolve() loads the library on its first use and returns null when the load fails or
            // the name is absent. The cast takes its type from the pointer passed in.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
            // One null leaves ok false for good, though the remaining names are still tried; after
            // a failure some pointers may be set and others null.
            ok = ok && fn;
        };
        bind(Create, "Kalvi64_Create");
        bind(Destroy, "Kalvi64_Destroy");
        bind(SetCallbacks, "Kalvi64_SetCallbacks");
        bind(SetActive, "Kalvi64_SetActive");
        bind(SetMode, "Kalvi64_SetMode");
        bind(SetSpeed, "Kalvi64_SetSpeed");
        bind(SetRxCarrier, "Kalvi64_SetRxCarrier");
        bind(SetAFC, "Kalvi64_SetAFC");
        bind(SetSQLevel, "Kalvi64_SetSQLevel");
        bind(SetReqRX, "Kalvi64_SetReqRX");
        bind(SetTX, "Kalvi64_SetTX");
        bind(SetModGain, "Kalvi64_SetModGain");
        bind(GetTxState, "Kalvi64_GetTxState");
        bind(Dispatch, "Kalvi64_Dispatch");
        bind(SetSoundFiles, "Kalvi64_SetSoundFiles");
        if (!ok)
            error = "No se pudo cargar el módem " + lib.fileName().toStdString() + ": " +
                    lib.errorString().toStdString();
        return ok;
    }
};
