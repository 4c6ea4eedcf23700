#pragma once
// SHA-256 through OpenSSL's EVP interface, fed piece by piece so that an
// executable is never read into memory whole. Shared with the update
// companion, so it needs nothing but Qt Core and OpenSSL's libcrypto.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace medrova::update {

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(QByteArrayView data);
    // The digest as 64 lowercase hex digits; the hasher is spent afterwards.
    QByteArray hexDigest();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// SHA-256 of `data` as 64 lowercase hex digits.
QByteArray sha256Hex(QByteArrayView data);

// SHA-256 of the file's octets (a host path) as 64 lowercase hex digits;
// nothing when the file cannot be read to its end.
std::optional<QByteArray> sha256HexOfFile(const QString &hostFile);

// True for exactly 64 hex digits (either case).
bool isSha256Hex(QByteArrayView text);

} // namespace medrova::update
