/*
 * Runs the self-update against a publisher's site played by a loopback server, with signing keys
 * made on the spot. UpdateSite serves an installer, its JSON description and the signature, and
 * hands out the trust settings that match. A SelfUpdateController starts its check when
 * constructed; startUpdate then downloads and launchInstaller hands over, and each step needs the
 * state reached by the one before. Replies arrive through the event loop, so the tests wait with
 * the QTRY macros. The tests share one temporary folder, and several expect the program's private
 * folder in it to be empty, so those that finish a download remove it again.
 */
#include "console_capture.h"
#include "core/errors.h"
#include "core/platform/private_folder.h"
#include "core/updater/app_version.h"
#include "core/updater/newest_seen_version.h"
#include "core/updater/self_update_controller.h"
#include "core/updater/update_signing_keys.h"
#include "loopback_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mosswick;
using mosswick::test::ConsoleCapture;
using mosswick::test::LoopbackHttpServer;

namespace {

// The digest and size are taken from payload, which need not be what the server sends. Tests use
// that gap to sign a description that does not fit the download.
QByteArray description(const QString &version, const QUrl &installer, const QByteArray &payload)
{
    // The three texts go in with one call, so that none is searched for the markers of another.
    // The size follows in a second call, which replaces the lowest marker still there, so the
    // texts must not contain a percent sign followed by a digit.
    return QStringLiteral("{\"version\":\"%1\",\"releaseNotes\":\"Faster installs\",\"url\":\"%2\",\"sha256\":\"%3\",\"size\":%4}")
        .arg(version, installer.toString(),
             QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex()))
        .arg(payload.size())
        .toUtf8();
}

// A publisher's key, made for the test by the system's crypto library.
class SigningKey
{
public:
    // Each object makes a new key pair, so two of them count as two different publishers.
    SigningKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
    {
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }
    // The object owns its key, and a copy would free the same key a second time.
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    // The ".sig" file's text.
    QByteArray sign(const QByteArray &message) const
    {
        // An Ed25519 signature has a fixed length of 64 bytes, so the buffer needs no size query
        // first. The length variable tells the library how much room there is.
        QByteArray signature(64, Qt::Uninitialized);
        size_t length = 64;
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // Ed25519 takes no separate digest, so that argument is null, and the message has to be
        // signed whole in one call instead of piece by piece.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), static_cast<size_t>(message.size()));
        EVP_MD_CTX_free(context);
        // The 64 bytes become 88 base64 characters, and the newline makes 89.
        return signature.toBase64() + "\n";
    }
    // The bare 32 bytes of the public key. In base64 this is the form the key lists hold.
    QByteArray raw() const
    {
        QByteArray bytes(32, Qt::Uninitialized);
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(bytes.data()), &length);
        return bytes;
    }
    Ed25519PublicKey publicKey() const { return *Ed25519PublicKey::fromRaw(raw()); }
    QByteArray publicPem() const
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, m_key);
        char *data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        // BIO_get_mem_data points into the BIO's own buffer, so the bytes have to be copied before
        // the BIO is freed.
        QByteArray pem(data, static_cast<qsizetype>(length));
        BIO_free(bio);
        return pem;
    }

private:
    // Owned here and freed in the destructor.
    EVP_PKEY *m_key;
};

// Declared before the controller in each test, so the server is still there when the controller is
// destroyed.
struct UpdateSite
{
    LoopbackHttpServer server;
    SigningKey key;
    // 19 bytes repeated 5000 times make 95000 bytes. Byte 100 is the "s" of "installer", because
    // 100 is 5 more than 5 times 19, so writing an X there really changes the content.
    QByteArray installer = QByteArray("MZ installer bytes ").repeated(5000);
    // Set by noRollbackBelowTheNewestSeen alone; the other tests leave it empty.
    QString seenFile;

    explicit UpdateSite(QString seen = QString())
        : seenFile(std::move(seen))
    {
    }

    // A description of the installer as published, signed by the publisher.
    void offer(const QString &version, const QByteArray &published)
    {
        // The server always gets the real installer, while the description is computed from the
        // published bytes. Passing other bytes therefore gives a well-signed description with the
        // wrong digest.
        server.setReply("/setup.exe", {200, installer});
        publish(description(version, server.url("/setup.exe"), published));
    }
    // Without a signature the JSON is signed with the site's key. An empty byte array is a
    // signature that was given, and is served as an empty file.
    void publish(const QByteArray &json, std::optional<QByteArray> signature = std::nullopt)
    {
        server.setReply("/updater/app-archive.json", {200, json, "application/json"});
        // The signature has the address of the description with .sig added, so both replies must
        // be set together to stay a pair.
        server.setReply("/updater/app-archive.json.sig", {200, signature.value_or(key.sign(json)), "text/plain"});
    }
    QString descriptionUrl() const { return server.url("/updater/app-archive.json"); }
    // HTTPS is not required because the loopback server speaks plain HTTP;
    // refusesPlainHttpWhenSecureIsRequired turns the requirement on.
    UpdateTrust trust() const { return {{key.publicKey()}, false, seenFile}; }
    // Counts requests and not successes, so 0 means that the installer was not even asked for.
    int downloads() const { return server.requestCount("/setup.exe"); }
};

// Uses lstat, so a link is described itself and not its target. A path that cannot be read gives
// -1, which equals no mode. The mask also keeps the setuid, setgid and sticky bits, so an
// unexpected one fails the comparison.
int modeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

class TestSelfUpdate : public QObject
{
    Q_OBJECT
    QTemporaryDir m_temp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // QDir::tempPath reads this variable on Unix, which keeps temporary folders inside m_temp.
        // It has to be set before the first controller works out a path.
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
    }

    void versions_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::newRow("build number") << "0.0.1+1" << "0.0.1+2";
        // The build number decides only between equal versions: patch 2 outranks patch 1 although
        // its build is 1 and the other's is 9.
        QTest::newRow("patch beats build") << "0.0.1+9" << "0.0.2+1";
        // 0.0.2 counts as 0.0.2+0 and so comes before 0.0.2+1.
        QTest::newRow("missing build is 0") << "0.0.2" << "0.0.2+1";
        // As text, 0.10.0 would sort before 0.9.0, because 1 comes before 9.
        QTest::newRow("numeric, not textual") << "0.9.0" << "0.10.0";
        QTest::newRow("major") << "1.99.99+99" << "2.0.0";
    }
    void versions()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        // Checked first because the next lines dereference both results, which is undefined for an
        // empty optional.
        QVERIFY(AppVersion::parse(older) && AppVersion::parse(newer));
        QVERIFY(*AppVersion::parse(older) < *AppVersion::parse(newer));
        QCOMPARE(*AppVersion::parse(newer), *AppVersion::parse(newer));
    }

    void malformedVersions_data()
    {
        QTest::addColumn<QString>("text");
        // A version needs three numbers, with no prefix and no fourth part. The build after the
        // plus may be left out together with the plus, but a lone plus or a non-number is
        // malformed.
        for (const char *text : {"", "1.2", "1.2.3.4", "v1.2.3", "1.2.3+", "1.2.3+x", "a.b.c"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void malformedVersions()
    {
        QFETCH(QString, text);
        QVERIFY(!AppVersion::parse(text));
    }

    void malformedDescriptions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("array") << QByteArray("[]");
        // The brackets are balanced, so the depth is what is wrong. It has to end in the same
        // FormatError as the other rows and not exhaust the stack.
        QTest::newRow("nested 20,000 deep") << "{\"version\":\"1.0.0\",\"releaseNotes\":" + QByteArray(20000, '[') + QByteArray(20000, ']') + "}";
        QTest::newRow("no version") << QByteArray("{\"url\":\"https://x/s.exe\",\"sha256\":\"" + QByteArray(64, 'a') + "\"}");
        QTest::newRow("bad version") << QByteArray("{\"version\":\"new\",\"url\":\"https://x/s.exe\",\"sha256\":\"" +
                                                   QByteArray(64, 'a') + "\"}");
        QTest::newRow("no url") << QByteArray("{\"version\":\"1.0.0\",\"sha256\":\"" + QByteArray(64, 'a') + "\"}");
        QTest::newRow("short digest") << QByteArray("{\"version\":\"1.0.0\",\"url\":\"https://x/s.exe\",\"sha256\":\"abcd\"}");
        // The digest has the right length of 64 characters, and the version, url and size are well
        // formed, so the letter z is the one thing that can be refused.
        QTest::newRow("not hex") << QByteArray("{\"version\":\"1.0.0\",\"url\":\"https://x/s.exe\",\"sha256\":\"" +
                                               QByteArray(64, 'z') + "\",\"size\":5}");
        QTest::newRow("no size") << QByteArray("{\"version\":\"1.0.0\",\"url\":\"https://x/s.exe\",\"sha256\":\"" +
                                               QByteArray(64, 'a') + "\"}");
        // The size is the text "5" and not the number 5, and it is not converted.
        QTest::newRow("size not a count") << QByteArray("{\"version\":\"1.0.0\",\"url\":\"https://x/s.exe\",\"sha256\":\"" +
                                                        QByteArray(64, 'a') + "\",\"size\":\"5\"}");
    }
    void malformedDescriptions()
    {
        QFETCH(QByteArray, json);
        // Passes for FormatError or a type derived from it; another exception, or none, fails the
        // row.
        QVERIFY_THROWS_EXCEPTION(FormatError, UpdateDescription::fromJson(json));
    }

    void check_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<int>("state");
        QTest::newRow("newer") << "0.0.2+1" << int(SelfUpdateController::State::UpdateAvailable);
        QTest::newRow("same") << "0.0.1+1" << int(SelfUpdateController::State::UpToDate);
        // Signed correctly like the others, so it is the lower build number that keeps it from
        // being offered.
        QTest::newRow("older") << "0.0.1+0" << int(SelfUpdateController::State::UpToDate);
    }
    void check()
    {
        QFETCH(QString, offered);
        QFETCH(int, state);
        UpdateSite site;
        site.offer(offered, site.installer);
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
        // The constructor has started the check, but the event loop has not run since, so no reply
        // can have been handled yet.
        QCOMPARE(controller.state(), SelfUpdateController::State::Checking);
        // Runs the event loop until the state changes or the macro's time limit passes. The exact
        // state is compared afterwards, so a wrong result fails at once instead of waiting out the
        // limit.
        QTRY_VERIFY(controller.state() != SelfUpdateController::State::Checking);
        QCOMPARE(int(controller.state()), state);
        if (controller.state() == SelfUpdateController::State::UpdateAvailable) {
            QCOMPARE(controller.newVersion(), offered);
            QCOMPARE(controller.releaseNotes(), QStringLiteral("Faster installs"));
        }
    }

    // No reply is set for this address. A check that gets no description ends as up to date and
    // not as failed.
    void unreachableSiteOffersNothing()
    {
        UpdateSite site;
        SelfUpdateController controller(site.server.url("/missing.json"), "0.0.1+1", site.trust());
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpToDate);
    }

    void downloadsAndVerifies()
    {
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::ReadyToInstall);
        QCOMPARE(controller.progress(), 1.0);
        QFile file(controller.installerPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), site.installer);
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("setup.exe"));
        // A folder of a name nobody could guess, in the user's private folder, and only theirs.
        const QFileInfo folder(QFileInfo(file).path());
        // The installer lies at private folder, then update- with a random ending, then file name.
        // The next check also makes sure that the X marks of the name template were really
        // replaced.
        QCOMPARE(folder.path(), PrivateFolder::temporaryFolderPath());
        QVERIFY2(folder.fileName().startsWith(QLatin1String("update-")) && folder.fileName() != QLatin1String("update-XXXXXX"),
                 qPrintable(folder.fileName()));
        // The folder is closed to others and the file can be read and written by its owner alone.
        // launchShowsTheCheckedInstaller shows the file's mode tightened further at hand-over.
        QCOMPARE(modeOf(folder.filePath()), 0700);
        QCOMPARE(modeOf(file.fileName()), 0600);
        // Later tests expect the private folder to be empty after a failed download.
        QDir(folder.filePath()).removeRecursively();
    }

    // A link planted where the private folder goes: the update is saved in a fresh folder of ours
    // instead, and nothing reaches the link's target.
    void plantedLinkDoesNotStopTheUpdate()
    {
        QTemporaryDir elsewhere;
        const QString usual = PrivateFolder::temporaryFolderPath();
        // Earlier tests may have left the real folder here, and a link can only be made under a
        // free name.
        QDir(usual).removeRecursively();
        QVERIFY(QFile::link(elsewhere.path(), usual));
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::ReadyToInstall);
        // Takes off the file name and then the update- folder, which leaves the private folder
        // that was actually used.
        const QString fresh = QFileInfo(QFileInfo(controller.installerPath()).path()).path();
        // The replacement has the usual name followed by a dash and more, so it lies beside the
        // planted link.
        QVERIFY2(fresh.startsWith(usual + QLatin1Char('-')), qPrintable(controller.installerPath()));
        QCOMPARE(modeOf(fresh), 0700);
        QFile file(controller.installerPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), site.installer);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Removes the link and not the folder it points to. If it stayed, later tests would list
        // the link's target as the private folder.
        QVERIFY(QFile::remove(usual));
        QVERIFY(QDir(fresh).removeRecursively());
    }

    // The signature is good, so the update is offered. The mismatch can show only after the bytes
    // have arrived, and then neither a path nor a file may remain.
    void refusesAWrongDigest()
    {
        UpdateSite site;
        site.offer("0.0.2+2", QByteArray("something else"));
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::Failed);
        QVERIFY(controller.errorText().contains(QStringLiteral("SHA-256")));
        QVERIFY(controller.installerPath().isEmpty());
        QCOMPARE(QDir(PrivateFolder::temporaryFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Whatever arrives, even bytes matching the published digest, is no installer unless the
    // whole file came with a 200, and not a byte more than the signed size.
    void badDownloadsFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("errorText");
        const QByteArray part = QByteArray("MZ partial ").repeated(100);
        // What is sent equals what was described, so size and digest would pass. The status alone
        // has to make the download fail, and the same goes for the 206 row.
        QTest::newRow("not found") << 404 << part << part << qint64(-1)
                                   << "The update could not be downloaded: Download failed: 404";
        QTest::newRow("partial content") << 206 << part << part << qint64(-1)
                                         << "The update could not be downloaded: Download failed: 206";
        // The part is 11 bytes repeated 100 times. The server announces 2200 bytes and closes
        // after 1100, and both numbers appear in the message.
        QTest::newRow("short body") << 200 << part + part << part << qint64(part.size() * 2)
                                    << QStringLiteral("The update could not be downloaded: Download failed: the connection "
                                                      "closed after %1 of %2 bytes")
                                           .arg(part.size())
                                           .arg(part.size() * 2);
        const QString mismatch = QStringLiteral("The downloaded update does not match the size and SHA-256 digest of its "
                                                "signed description; it was deleted and will not be run");
        // The signed size is 1100 and 2200 bytes arrive with status 200, so the transfer itself is
        // in order and the comparison with the description refuses it.
        QTest::newRow("longer than signed") << 200 << part << part + part << qint64(-1) << mismatch;
        // One byte more than the signed 1100 is already too much.
        QTest::newRow("announces another size") << 200 << part << part + "x" << qint64(-1) << mismatch;
    }
    void badDownloadsFail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, published);
        QFETCH(QByteArray, sent);
        QFETCH(qint64, announced);
        QFETCH(QString, errorText);
        UpdateSite site;
        site.offer("0.0.2+2", published);
        // Must follow offer(), which sets the real installer as the reply for the same address.
        site.server.setReply("/setup.exe", {.status = status, .body = sent, .announcedLength = announced});
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::Failed);
        QCOMPARE(controller.errorText(), errorText);
        QVERIFY(controller.installerPath().isEmpty());
        QCOMPARE(QDir(PrivateFolder::temporaryFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A controller that goes mid-download leaves nothing behind.
    void destroyedMidDownloadRemovesTheFile()
    {
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        // Announces 95000 bytes but sends 1000, so the download cannot finish before the
        // controller is destroyed.
        site.server.setReply("/setup.exe", {.status = 200, .body = site.installer.left(1000), .announcedLength = site.installer.size()});
        // Held by pointer so that the test can destroy it in the middle of the download.
        auto controller = std::make_unique<SelfUpdateController>(site.descriptionUrl(), "0.0.1+1", site.trust());
        QTRY_COMPARE(controller->state(), SelfUpdateController::State::UpdateAvailable);
        controller->startUpdate();
        // Waits until the download folder exists. Destroying the controller earlier would leave
        // nothing to clean up and prove nothing.
        QTRY_VERIFY(!QDir(PrivateFolder::temporaryFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        controller.reset();
        QTRY_COMPARE(QDir(PrivateFolder::temporaryFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void refusesPlainHttpWhenSecureIsRequired()
    {
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        UpdateTrust trust = site.trust();
        trust.requireHttps = true;
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", trust);
        // The requirement does not stop the check: the description still comes over plain HTTP and
        // is offered. The installer's address is what gets refused.
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        // Compared without waiting, because the refusal comes before startUpdate returns.
        QCOMPARE(controller.state(), SelfUpdateController::State::Failed);
        QVERIFY(controller.errorText().contains(QStringLiteral("HTTPS")));
    }

    // Only a description that the publisher signed, as it was signed, is offered. Anything else is
    // refused with one console line, no prompt and no download.
    void signedDescriptions_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal"); // empty: offered
        QTest::newRow("valid") << "none" << "";
        // The site's key is second in the list, so the check has to go on after the first key does
        // not fit.
        QTest::newRow("second trusted key") << "rotated key" << "";
        QTest::newRow("signature missing") << "no signature file" << "Update refused: the description is not signed";
        QTest::newRow("signature empty") << "empty signature" << "Update refused: the description is not signed";
        QTest::newRow("signature truncated") << "truncated signature"
                                             << "Update refused: the description's signature is malformed";
        QTest::newRow("signature not base64") << "garbled signature"
                                              << "Update refused: the description's signature is malformed";
        QTest::newRow("signature by another key") << "other key"
                                                  << "Update refused: the description's signature is not by a trusted key";
        QTest::newRow("signature over other bytes") << "other bytes"
                                                    << "Update refused: the description's signature is not by a trusted key";
        QTest::newRow("url changed after signing") << "url changed"
                                                   << "Update refused: the description's signature is not by a trusted key";
        QTest::newRow("no key trusted") << "no keys" << "Update refused: this build trusts no update signing key";
        // The signature is good here; the version is refused on its own, with a line that names
        // both versions.
        QTest::newRow("older than running") << "older version"
                                            << "Update refused: version 0.0.1+0 is older than the running 0.0.1+1";
    }
    void signedDescriptions()
    {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        UpdateSite site;
        site.offer(change == QLatin1String("older version") ? "0.0.1+0" : "0.0.2+2", site.installer);
        // Builds the same bytes that offer() has just published, because the cases below need them
        // to sign or to publish again.
        const QByteArray json = description(change == QLatin1String("older version") ? "0.0.1+0" : "0.0.2+2",
                                            site.server.url("/setup.exe"), site.installer);
        UpdateTrust trust = site.trust();
        // A publisher that the site's trust settings do not contain.
        SigningKey other;
        if (change == QLatin1String("rotated key")) {
            trust.keys = {other.publicKey(), site.key.publicKey()};
        } else if (change == QLatin1String("no signature file")) {
            site.server.setReply("/updater/app-archive.json.sig", {404, "not found", "text/plain"});
        } else if (change == QLatin1String("empty signature")) {
            site.publish(json, QByteArray());
        } else if (change == QLatin1String("truncated signature")) {
            // Cuts the 89 characters to 60, which still decode as base64 but give 45 bytes instead
            // of 64.
            site.publish(json, site.key.sign(json).left(60));
        } else if (change == QLatin1String("garbled signature")) {
            // Has the usual 88 characters, but an asterisk is not in the base64 alphabet. The
            // length alone must not be enough.
            site.publish(json, QByteArray(86, '*') + "==");
        } else if (change == QLatin1String("other key")) {
            site.publish(json, other.sign(json));
        } else if (change == QLatin1String("other bytes")) {
            // The signature covers one blank more than the published JSON, so a single byte of
            // difference has to break it.
            site.publish(json, site.key.sign(json + " "));
        } else if (change == QLatin1String("url changed")) {
            // The other address really answers, so a wrongly started download would succeed and
            // show in the request count below.
            site.server.setReply("/elsewhere.exe", {200, site.installer});
            // The signature belongs to the description that names /setup.exe, while the published
            // one names /elsewhere.exe.
            site.publish(description("0.0.2+2", site.server.url("/elsewhere.exe"), site.installer), site.key.sign(json));
        } else if (change == QLatin1String("no keys")) {
            trust.keys.clear();
        }

        // Created before the controller, because the refusal is printed during the check that the
        // constructor starts.
        ConsoleCapture console;
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", trust);
        QTRY_VERIFY(controller.state() != SelfUpdateController::State::Checking);
        if (refusal.isEmpty()) {
            QCOMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
            QCOMPARE(controller.newVersion(), QStringLiteral("0.0.2+2"));
            QVERIFY(!console.anyLineStartsWith(QStringLiteral("Update refused")));
            return;
        }
        QCOMPARE(controller.state(), SelfUpdateController::State::UpToDate);
        // Comparing the filtered list shows that there is exactly one refusal line as well as what
        // it says.
        QCOMPARE(console.lines().filter(QStringLiteral("Update refused")), QStringList{refusal});
        // After a refusal there is nothing to download, so this call must change neither the state
        // nor the request counts.
        controller.startUpdate();
        QCOMPARE(controller.state(), SelfUpdateController::State::UpToDate);
        QCOMPARE(site.downloads(), 0);
        QCOMPARE(site.server.requestCount("/elsewhere.exe"), 0);
    }

    // Once a version has been offered with a good signature, an older one is a replay.
    void noRollbackBelowTheNewestSeen()
    {
        const QString seen = m_temp.filePath(QStringLiteral("seen/newest_update.json"));
        // One site, and so one key, serves all the rounds. The version decides each result until
        // the last round, which breaks the signature.
        UpdateSite site(seen);
        site.offer("0.0.3+1", site.installer);
        {
            // Each controller lives in its own block, like a separate run of the program. Only the
            // file carries the newest version from one to the next.
            SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
            QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        }
        QCOMPARE(NewestSeenVersion::read(seen), AppVersion::parse(QStringLiteral("0.0.3+1")));

        // 0.0.2+9 is newer than the running 0.0.1+1, so the running version gives no reason to
        // refuse it; the recorded 0.0.3+1 does.
        site.offer("0.0.2+9", site.installer);
        {
            ConsoleCapture console;
            SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
            QTRY_VERIFY(controller.state() != SelfUpdateController::State::Checking);
            QCOMPARE(controller.state(), SelfUpdateController::State::UpToDate);
            QVERIFY(console.hasLine(QStringLiteral("Update refused: version 0.0.2+9 is older than 0.0.3+1, offered before")));
        }
        // A refused version must not lower the mark, or a second try with the same old version
        // would get through.
        QCOMPARE(NewestSeenVersion::read(seen), AppVersion::parse(QStringLiteral("0.0.3+1")));

        // The same version again is still offered; a newer one raises the mark.
        site.offer("0.0.3+1", site.installer);
        {
            SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
            QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        }
        site.offer("0.1.0+1", site.installer);
        {
            SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
            QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        }
        QCOMPARE(NewestSeenVersion::read(seen), AppVersion::parse(QStringLiteral("0.1.0+1")));
        // A description whose signature fails leaves the mark alone.
        site.publish(description("9.0.0+1", site.server.url("/setup.exe"), site.installer), "bad");
        {
            SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
            QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpToDate);
        }
        // Had the unsigned 9.0.0+1 been recorded, genuine updates below it would be refused from
        // then on.
        QCOMPARE(NewestSeenVersion::read(seen), AppVersion::parse(QStringLiteral("0.1.0+1")));
    }

    void keyLists()
    {
        SigningKey first;
        SigningKey second;
        QStringList problems;
        // Semicolons, commas and white space separate the entries, and the empty pieces between
        // them are not reported. AAAA is valid base64 but decodes to 3 bytes instead of 32, so it
        // counts as a problem. A bad entry does not cost the good ones, and both lists keep the
        // order of the text.
        const QList<Ed25519PublicKey> keys = UpdateSigningKeys::fromList(
            QString::fromLatin1(" " + first.raw().toBase64() + ";\n" + second.raw().toBase64() + ", AAAA;not-base64 "), &problems);
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys.at(0).raw(), first.raw());
        QCOMPARE(keys.at(1).raw(), second.raw());
        QCOMPARE(problems, (QStringList{QStringLiteral("AAAA"), QStringLiteral("not-base64")}));
        QVERIFY(UpdateSigningKeys::fromList(QString()).isEmpty());

        // The PEM frame is right and the body is valid base64, but three bytes are no public key.
        QVERIFY(!Ed25519PublicKey::fromPem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
        QCOMPARE(Ed25519PublicKey::fromPem(first.publicPem())->raw(), first.raw());
    }

    // Test builds, like development builds, also trust the key named in the environment.
    void extraKeyFromTheEnvironment()
    {
        SigningKey key;
        const QString path = m_temp.filePath(QStringLiteral("update-key.pem"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(key.publicPem());
        // Closed before the list is read, so that the buffered key text is on disk by then.
        file.close();
        qputenv("MOSSWICK_EXTRA_UPDATE_KEY_FILE", path.toUtf8());
        const QList<Ed25519PublicKey> trusted = UpdateSigningKeys::trusted();
        // Unset before the first check, because a failing check leaves the slot at once and the
        // variable would stay set for later tests.
        qunsetenv("MOSSWICK_EXTRA_UPDATE_KEY_FILE");
        // The variable is read at each call, so the path is empty again as soon as it is unset.
        QCOMPARE(UpdateSigningKeys::extraKeyFile(), QString());
        // Searched for and not compared by position, since the list may also hold keys that come
        // with the build.
        QVERIFY(std::any_of(trusted.cbegin(), trusted.cend(), [&](const Ed25519PublicKey &k) { return k.raw() == key.raw(); }));

        qputenv("MOSSWICK_EXTRA_UPDATE_KEY_FILE", m_temp.filePath(QStringLiteral("missing.pem")).toUtf8());
        ConsoleCapture console;
        const QList<Ed25519PublicKey> without = UpdateSigningKeys::trusted();
        qunsetenv("MOSSWICK_EXTRA_UPDATE_KEY_FILE");
        // A key file that cannot be read costs that one key. The rest of the list stays trusted,
        // and the console names the problem.
        QCOMPARE(without.size(), trusted.size() - 1);
        QVERIFY(console.anyLineStartsWith(QStringLiteral("Extra update signing key not read: ")));
    }

    // What the publisher's script makes (with openssl alone) is what the program accepts.
    void signingScriptMakesWhatTheProgramAccepts()
    {
        const QString script = QStringLiteral(MOSSWICK_SOURCE_DIR "/scripts/sign-update-description.sh");
        const QString key = m_temp.filePath(QStringLiteral("publisher.pem"));
        const QString json = m_temp.filePath(QStringLiteral("app-archive.json"));
        // The script has to create the key file itself.
        QFile::remove(key);
        // Returns the exit code with the trimmed standard output, so the newline after a printed
        // key does not disturb the comparisons. It needs bash and gives each run up to 30 seconds.
        const auto run = [](const QStringList &arguments) {
            QProcess process;
            process.start(QStringLiteral("bash"), arguments);
            process.waitForFinished(30000);
            return std::pair(process.exitCode(), process.readAllStandardOutput().trimmed());
        };
        // The script writes the private key to the file and prints the public one, which is passed
        // to fromList below in the same form.
        const auto [made, publicKey] = run({script, QStringLiteral("new-key"), key});
        QCOMPARE(made, 0);
        QCOMPARE(modeOf(key), 0600);
        const QByteArray bytes = description("0.0.2+2", QUrl("https://example.org/setup.exe"), "installer");
        QFile out(json);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closed so that the script signs the complete description; the same bytes are verified at
        // the end.
        out.close();
        QCOMPARE(run({script, QStringLiteral("sign"), key, json}).first, 0);
        QFile signature(json + QStringLiteral(".sig"));
        QVERIFY(signature.open(QIODevice::ReadOnly));
        const auto keys = UpdateSigningKeys::fromList(QString::fromLatin1(publicKey));
        QCOMPARE(keys.size(), 1);
        // The public key worked out again from the private key file has to match the one printed
        // when it was made.
        QCOMPARE(run({script, QStringLiteral("public-key"), key}).second, publicKey);
        QCOMPARE(UpdateDescription::fromSigned(bytes, signature.readAll(), keys).version, QStringLiteral("0.0.2+2"));
    }

    // Right before it is shown, the installer is checked again through one descriptor and made
    // read-only in its private folder.
    void launchShowsTheCheckedInstaller()
    {
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::ReadyToInstall);
        const QString path = controller.installerPath();
        // The answer is an optional outcome: Shown here, and empty when the installer is refused,
        // as swappedInstallerIsRefused expects.
        QCOMPARE(controller.launchInstaller(), std::optional(InstallerLaunch::Outcome::Shown));
        // The download left the file at 0600. Taking away the write permission keeps the checked
        // bytes from being changed by an ordinary open for writing.
        QCOMPARE(modeOf(path), 0400);
        QCOMPARE(modeOf(QFileInfo(path).path()), 0700);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), site.installer);
        QDir(QFileInfo(path).path()).removeRecursively();
    }

    // Whatever happened to the installer between its download and its hand-over, it is refused,
    // deleted, and the prompt says why.
    void swappedInstallerIsRefused_data()
    {
        QTest::addColumn<QString>("swap");
        QTest::addColumn<QString>("reason");
        QTest::newRow("other bytes, same size") << "rewrite" << "its SHA-256 digest differs from the signed one";
        QTest::newRow("other file put in its place") << "replace" << "its SHA-256 digest differs from the signed one";
        // The appended bytes change the size as well as the digest, and the expected reason names
        // the size.
        QTest::newRow("longer") << "append" << "its size differs from the signed one";
        // The reason is the link itself, not the bytes it leads to.
        QTest::newRow("link to another program") << "link" << "it is a link";
        QTest::newRow("second name") << "hard link" << "it has another name";
        QTest::newRow("folder opened to others") << "open folder" << "its folder is not one that only this user can write";
    }
    void swappedInstallerIsRefused()
    {
        QFETCH(QString, swap);
        QFETCH(QString, reason);
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        SelfUpdateController controller(site.descriptionUrl(), "0.0.1+1", site.trust());
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::ReadyToInstall);
        const QString path = controller.installerPath();
        const QString folder = QFileInfo(path).path();
        const QString elsewhere = m_temp.filePath(QStringLiteral("evil.exe"));
        QByteArray evil = site.installer;
        // Changes one byte and keeps the length, so comparing sizes cannot tell this file from the
        // real installer.
        evil[100] = 'X';
        QFile out(elsewhere);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(evil);
        out.close();

        // Changes the file in place, so its name and size stay as they were. The file is closed,
        // and so written out, at the end of the branch.
        if (swap == QLatin1String("rewrite")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(100);
            file.write("X");
        } else if (swap == QLatin1String("replace")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(elsewhere, path));
        } else if (swap == QLatin1String("append")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("more");
        } else if (swap == QLatin1String("link")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(elsewhere, path));
        } else if (swap == QLatin1String("hard link")) {
            // The bytes, size and digest are unchanged. What gives the case away is that the same
            // file now has a second name, through which it could still be written.
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder + "/again.exe").constData()), 0);
        } else if (swap == QLatin1String("open folder")) {
            // Qt's permission flags use one hexadecimal digit each for owner, current user, group
            // and others, so this opens the folder completely to everyone.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        }

        ConsoleCapture console;
        // Called directly after the swap, with no new download between, so the check at hand-over
        // is the one that has to notice.
        QCOMPARE(controller.launchInstaller(), std::nullopt);
        QCOMPARE(controller.state(), SelfUpdateController::State::Failed);
        QCOMPARE(controller.errorText(), QStringLiteral("The update was deleted and will not be started: ") + reason);
        QVERIFY(console.hasLine(QStringLiteral("Update refused: the downloaded installer cannot be trusted: ") + reason));
        QVERIFY(controller.installerPath().isEmpty());
        // exists() follows links and would call a dangling one absent, so the link itself is
        // looked for as well.
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        // What the link pointed at is not the update's to delete.
        QVERIFY(QFile::exists(elsewhere));
        // Trying again downloads afresh.
        QDir(folder).removeRecursively();
        // Allowed from the failed state and without a new check, because the signed description is
        // still known. The loopback site serves the unchanged installer, so this time it is
        // accepted.
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::ReadyToInstall);
        QDir(QFileInfo(controller.installerPath()).path()).removeRecursively();
    }

    void installerNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "https://x/u/Mosswick-Setup-0.0.2+2.exe" << "Mosswick-Setup-0.0.2+2.exe";
        // %2F decodes to a slash, which gives ../../evil.exe. Only what follows the last slash is
        // kept, so the name cannot lead out of the download folder.
        QTest::newRow("encoded climb keeps only the name") << "https://x/u/..%2F..%2Fevil.exe" << "evil.exe";
        // A name with a leading dot is replaced by the default name instead of being trimmed.
        QTest::newRow("hidden file") << "https://x/u/.profile" << "Mosswick-Setup.exe";
        // Nothing follows the last slash, so the default name is used.
        QTest::newRow("folder") << "https://x/u/" << "Mosswick-Setup.exe";
        // The name decodes to "my setup.exe", and the blank is enough to have the whole name
        // replaced.
        QTest::newRow("spaces") << "https://x/u/my%20setup.exe" << "Mosswick-Setup.exe";
    }
    void installerNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        // Needs no controller or server, because the name is worked out from the address alone.
        QCOMPARE(SelfUpdateController::safeInstallerFileName(url), name);
    }
};

// Provides the event loop that the QTRY waits, the controller and the loopback server depend on,
// without needing a display.
QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "test_self_update.moc"
