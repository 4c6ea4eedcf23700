// medrova-sign: writes the signed version file of a release.
//
//   medrova-sign --key <private.pem> --version <key> --url <url> --exe <file> [--out <file>]
//       lines 1-3 (key, URL, size of the executable), line 4 its SHA-256,
//       line 5 the Ed25519 signature over lines 1-4 as written; CR LF ends.
//   medrova-sign --key <private.pem> --sign <four-line file> [--out <file>]
//       signs lines 1-4 of an existing file exactly as they stand and adds line 5.
//   medrova-sign --key <private.pem> --print-public-key
//       the public half as 64 hex digits, for MEDROVA_UPDATE_PUBLIC_KEY.
//
// The output (default "LastVersion.Txt") is replaced in one step. The key is
// an Ed25519 private key in PEM: openssl genpkey -algorithm ed25519 -out release.pem
#include "update/Sha256.h"
#include "update/Signature.h"
#include "update/VersionFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace medrova::update;

namespace {

// Lets unique_ptr release an OpenSSL key with EVP_PKEY_free.
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using PrivateKey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Prints the message after the tool's name to stderr and gives exit status 1, so main can return
// it directly.
int fail(const QString &message)
{
    std::fprintf(stderr, "medrova-sign: %s\n", qPrintable(message));
    return 1;
}

// Returns an empty optional when the file cannot be opened, so an unreadable file differs from an
// empty one.
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

PrivateKey readPrivateKey(const QString &path)
{
    const auto pem = readFile(path);
    if (!pem)
        return nullptr;
    // The PEM text is parsed from memory; the result is null when the file is unreadable or is not
    // a PEM private key.
    BIO *bio = BIO_new_mem_buf(pem->constData(), int(pem->size()));
    PrivateKey key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    // A key of any other algorithm is rejected here, before any signing.
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

QByteArray rawPublicKey(EVP_PKEY *key)
{
    // The buffer starts at the expected size; OpenSSL writes the actual length back into `size`,
    // and any other length gives an empty result.
    QByteArray raw(Ed25519PublicKeySize, Qt::Uninitialized);
    size_t size = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &size) != 1
        || size != size_t(Ed25519PublicKeySize))
        return {};
    return raw;
}

QByteArray sign(EVP_PKEY *key, QByteArrayView message)
{
    // Ed25519 signs the message in one pass with no separate digest, hence the null digest type
    // and a single EVP_DigestSign call.
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    QByteArray signature(Ed25519SignatureSize, Qt::Uninitialized);
    size_t size = size_t(signature.size());
    const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                          reinterpret_cast<const unsigned char *>(message.data()), size_t(message.size()))
            == 1;
    // Freeing a null context does nothing, so this also runs when EVP_MD_CTX_new failed.
    EVP_MD_CTX_free(context);
    return ok && size == size_t(Ed25519SignatureSize) ? signature : QByteArray();
}

bool isKey(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return readVersionKey(text.toLatin1()) != 0;
}

// Lines 1-4 as they will be signed, from the options.
std::optional<QByteArray> composeLines(const QCommandLineParser &options, QString *problem)
{
    // Every field is checked before anything is composed: the key, a URL on one line so that it
    // cannot split the file's lines, and a readable, non-empty executable.
    const QString version = options.value(u"version"_s);
    const QString url = options.value(u"url"_s);
    const QString exe = options.value(u"exe"_s);
    if (!isKey(version)) {
        *problem = u"--version must be a version key above 0, digits only (1.7.0.10 is 17010)"_s;
        return std::nullopt;
    }
    if (url.isEmpty() || url.contains(u'\r') || url.contains(u'\n')) {
        *problem = u"--url must be one line, not empty"_s;
        return std::nullopt;
    }
    const QFileInfo info(exe);
    // The hash is taken even when the file checks fail; one combined test reports all three cases
    // with the same message.
    const auto sha256 = sha256HexOfFile(exe);
    if (!info.isFile() || info.size() < 1 || !sha256) {
        *problem = u"cannot read the executable "_s + exe;
        return std::nullopt;
    }
    // Example: key 17010 and a 1,048,576-octet executable give
    // "17010\r\n<url>\r\n1048576\r\n<SHA-256 hex>\r\n". Every line, the fourth included, ends in
    // CR LF because the signature covers these exact octets.
    return version.toLatin1() + "\r\n" + url.toUtf8() + "\r\n" + QByteArray::number(info.size()) + "\r\n"
        + *sha256 + "\r\n";
}

// Lines 1-4 of an existing file, octet for octet; a missing last line end is added.
std::optional<QByteArray> existingLines(const QString &path, QString *problem)
{
    const auto bytes = readFile(path);
    if (!bytes) {
        *problem = u"cannot read "_s + path;
        return std::nullopt;
    }
    // splitVersionFile decides what counts as a line. Exactly four are required, so a file that
    // already carries a signature line is refused rather than signed again.
    const QList<VersionFileLine> lines = splitVersionFile(*bytes);
    if (lines.size() != 4) {
        *problem = path + u" has "_s + QString::number(lines.size()) + u" lines; four are signed"_s;
        return std::nullopt;
    }
    // Each line must parse as its field: a non-zero key, a non-empty URL, a size of at least 1 and
    // SHA-256 hex.
    if (readVersionKey(lines[0].text) == 0 || lines[1].text.isEmpty() || readAnnouncedSize(lines[2].text) < 1
        || !isSha256Hex(lines[3].text)) {
        *problem = path + u" is not key, URL, size and SHA-256 on four lines"_s;
        return std::nullopt;
    }
    QByteArray signedPart = *bytes;
    if (!signedPart.endsWith('\n') && !signedPart.endsWith('\r'))
        signedPart += "\r\n";
    return signedPart;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(u"Writes the signed version file of a Medrova release."_s);
    options.addHelpOption();
    options.addOptions({
        {u"key"_s, u"Ed25519 private key (PEM)."_s, u"private.pem"_s},
        {u"version"_s, u"Version key of the release (1.7.0.10 is 17010)."_s, u"key"_s},
        {u"url"_s, u"Full URL of the new executable."_s, u"url"_s},
        {u"exe"_s, u"The new executable."_s, u"file"_s},
        {u"sign"_s, u"Sign an existing four-line version file instead."_s, u"file"_s},
        {u"out"_s, u"Where to write (default LastVersion.Txt)."_s, u"file"_s, u"LastVersion.Txt"_s},
        {u"print-public-key"_s, u"Print the public key as 64 hex digits."_s},
    });
    // process() handles --help itself and exits on unknown options.
    options.process(application);
    if (!options.positionalArguments().isEmpty())
        return fail(u"unexpected argument "_s + options.positionalArguments().front());

    // The key is needed in every mode, printing the public key included, so it is checked before
    // the mode is chosen.
    if (!options.isSet(u"key"_s))
        return fail(u"--key is needed"_s);
    const PrivateKey key = readPrivateKey(options.value(u"key"_s));
    if (!key)
        return fail(u"cannot read an Ed25519 private key from "_s + options.value(u"key"_s));
    const QByteArray publicKey = rawPublicKey(key.get());
    if (publicKey.isEmpty())
        return fail(u"cannot derive the public key"_s);

    // This mode skips every version option; the 32 raw octets print as 64 hex digits.
    if (options.isSet(u"print-public-key"_s)) {
        std::printf("%s\n", publicKey.toHex().constData());
        return 0;
    }

    // Exactly one source is allowed; fromOptions equal to the --sign flag means that both were
    // given or neither was.
    const bool fromOptions = options.isSet(u"version"_s) || options.isSet(u"url"_s) || options.isSet(u"exe"_s);
    if (fromOptions == options.isSet(u"sign"_s))
        return fail(u"give either --version, --url and --exe, or --sign"_s);
    QString problem;
    const std::optional<QByteArray> signedPart
        = fromOptions ? composeLines(options, &problem) : existingLines(options.value(u"sign"_s), &problem);
    if (!signedPart)
        return fail(problem);

    const QByteArray signature = sign(key.get(), *signedPart);
    // What the program will check, checked here first.
    if (signature.isEmpty() || !verifyEd25519(publicKey, *signedPart, signature))
        return fail(u"signing failed"_s);

    const QByteArray file = *signedPart + signature.toBase64() + "\r\n";
    // The save file writes to a temporary and renames it on commit, so an existing version file is
    // replaced only when the whole output was written.
    QSaveFile out(options.value(u"out"_s));
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit())
        return fail(u"cannot write "_s + options.value(u"out"_s) + u": "_s + out.errorString());
    return 0;
}
