// A started program whose callbook code talks to the local stand-ins of QRZ
// and HamQTH over HTTPS: the test certificate, the file secret store, no
// proxy; every callbook thread has ended and the sessions are cleared when
// the test ends.
#pragma once

#include "shell_fixture.h"

#include "../services/callbook_test_support.h"

// A HamQTH session key the stand-ins accept.
inline const QString kH = QStringLiteral("HAM-SESION-01");

class CallbookVentana : public ArrancadoTest
{
  protected:
    orvtest::ScopedEnv ca_{"ORV_CA_FILE", clubtest::Certificado::Uno().cert.toLocal8Bit()};
    orvtest::ScopedEnv secretos_{"ORV_SECRETS", QByteArray("file")};
    orvtest::ScopedEnv proxy1_{"https_proxy", std::nullopt}, proxy2_{"HTTPS_PROXY", std::nullopt};
    orvtest::ScopedEnv noProxy_{"no_proxy", QByteArray("127.0.0.1,localhost")};

    void TearDown() override
    {
        EsperarHilosCallbook(30000);
        SetClaveHamQTH(QString());
        SetInternetForzadoForTests(std::nullopt);
        ArrancadoTest::TearDown();
    }
};
