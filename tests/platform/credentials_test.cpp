#include "platform/credentials.h"

#include "platform/atomic_file.h"
#include "platform/settings_store.h"

#include "orv_test.h"

#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace
{

using orvtest::ScopedEnv;

class Credentials : public ::testing::Test
{
  protected:
    ScopedEnv backend{"ORV_SECRETS", QByteArray("file")};
    orvtest::TempHome home;

    static int Mode(const QString &path)
    {
        struct stat st {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // Every file of the program folder except the secrets file.
    QByteArray EverythingElse() const
    {
        QByteArray all;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f != orv::RutaSecretos())
                all += orvtest::ReadAll(f);
        }
        return all;
    }
};

TEST_F(Credentials, FileStoreIsReadableByItsOwnerAlone)
{
    EXPECT_EQ(orv::SecretBackendInUse(), orv::SecretBackend::File);
    const QString secret = QStringLiteral("p=ss \"w\u00F6rd\"\n2");
    // A stale, world-readable file must not pass its mode on.
    ASSERT_TRUE(orvtest::WriteAll(orv::RutaSecretos(), "{}"));
    ASSERT_EQ(::chmod(QFile::encodeName(orv::RutaSecretos()).constData(), 0644), 0);

    ASSERT_TRUE(orv::GrabaSecreto(QStringLiteral("QRZPass"), secret));
    ASSERT_TRUE(orv::GrabaSecreto(QStringLiteral("OrvPass"), QStringLiteral("otro")));
    EXPECT_EQ(Mode(orv::RutaSecretos()), 0600);
    EXPECT_EQ(QFileInfo(orv::RutaSecretos()).absolutePath(), QFileInfo(RutaConfig()).absolutePath());
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("QRZPass")), secret);
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("OrvPass")), QStringLiteral("otro"));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("HamQTHPass")), QString());

    // An empty value removes the entry and leaves the others.
    ASSERT_TRUE(orv::GrabaSecreto(QStringLiteral("QRZPass"), QString()));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("QRZPass")), QString());
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("OrvPass")), QStringLiteral("otro"));
    EXPECT_FALSE(orvtest::ReadAll(orv::RutaSecretos()).contains("p=ss"));
    EXPECT_FALSE(EverythingElse().contains("otro"));
}

TEST_F(Credentials, MigrationMovesTheClearPasswordAndEmptiesConfig)
{
    ASSERT_TRUE(orvtest::WriteAll(RutaConfig(),
                                  "[section 1]\r\nQRZUser=EA4ABC\r\nqrzpass= s3cr=t \r\nVerQRZ=TRUE\r\n"));
    EXPECT_TRUE(orv::MigrarSecretoDeConfig(QStringLiteral("QRZPass")));
    EXPECT_EQ(orvtest::ReadAll(RutaConfig()),
              QByteArray("[section 1]\r\nQRZUser=EA4ABC\r\nQRZPass=\r\nVerQRZ=TRUE\r\n"));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("QRZPass")), QStringLiteral(" s3cr=t "));
    EXPECT_EQ(Mode(orv::RutaSecretos()), 0600);
    EXPECT_FALSE(EverythingElse().contains("s3cr=t"));

    // Nothing left to move: the stored secret stays.
    EXPECT_FALSE(orv::MigrarSecretoDeConfig(QStringLiteral("QRZPass")));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("QRZPass")), QStringLiteral(" s3cr=t "));
}

TEST_F(Credentials, FailedStoreLeavesConfigAndStoreAsTheyWere)
{
    const QByteArray config = "[section 1]\r\nOrvPass=clave1\r\n";
    ASSERT_TRUE(orvtest::WriteAll(RutaConfig(), config));

    // The secrets file cannot be written.
    orv::SetAtomicWriteFaultForTests([](const QString &path) { return path == orv::RutaSecretos(); });
    EXPECT_FALSE(orv::MigrarSecretoDeConfig(QStringLiteral("OrvPass")));
    orv::SetAtomicWriteFaultForTests(nullptr);
    EXPECT_EQ(orvtest::ReadAll(RutaConfig()), config);

    // The secrets file holds something that is not ours to throw away.
    ASSERT_TRUE(orvtest::WriteAll(orv::RutaSecretos(), "no es json"));
    EXPECT_FALSE(orv::MigrarSecretoDeConfig(QStringLiteral("OrvPass")));
    EXPECT_EQ(orvtest::ReadAll(RutaConfig()), config);
    EXPECT_EQ(orvtest::ReadAll(orv::RutaSecretos()), QByteArray("no es json"));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("OrvPass")), QString());

    // The failures were logged without the secret.
    EXPECT_TRUE(QFileInfo::exists(home.file("Orv_error.log")));
    EXPECT_FALSE(EverythingElse().replace(config, "").contains("clave1"));
}

// Without a session bus there is no Secret Service to ask: the file is used
// at once, without waiting for a time-out.
TEST(CredentialsBackend, NoSessionBusMeansFile)
{
    ScopedEnv backend("ORV_SECRETS", std::nullopt);
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    orvtest::TempHome home;
    EXPECT_EQ(orv::SecretBackendInUse(), orv::SecretBackend::File);
    ASSERT_TRUE(orv::GrabaSecreto(QStringLiteral("eQSLPass"), QStringLiteral("x1")));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("eQSLPass")), QStringLiteral("x1"));
}

// Runs against a real Secret Service only when asked (ORV_TEST_KEYCHAIN=1
// inside a session that has one, e.g. dbus-run-session with an unlocked
// gnome-keyring-daemon).
TEST(CredentialsBackend, KeychainRoundTrip)
{
    if (qEnvironmentVariable("ORV_TEST_KEYCHAIN") != QLatin1String("1"))
        GTEST_SKIP() << "sin ORV_TEST_KEYCHAIN=1";
    ScopedEnv backend("ORV_SECRETS", std::nullopt);
    orvtest::TempHome home;
    ASSERT_EQ(orv::SecretBackendInUse(), orv::SecretBackend::Keychain);
    ASSERT_TRUE(orvtest::WriteAll(RutaConfig(), "NimbalogPass=n1mb\r\n"));
    EXPECT_TRUE(orv::MigrarSecretoDeConfig(QStringLiteral("NimbalogPass")));
    EXPECT_EQ(orv::SecretBackendInUse(), orv::SecretBackend::Keychain);
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("NimbalogPass")), QStringLiteral("n1mb"));
    EXPECT_FALSE(QFileInfo::exists(orv::RutaSecretos()));
    EXPECT_TRUE(orv::GrabaSecreto(QStringLiteral("NimbalogPass"), QString()));
    EXPECT_EQ(orv::LeeSecreto(QStringLiteral("NimbalogPass")), QString());
}

} // namespace
