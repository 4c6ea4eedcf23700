/*
 * Wraps an OpenSSL digest context behind a private Context, so callers see no OpenSSL types. The
 * constructor creates and initializes the context, add feeds it any number of times, and hexDigest
 * finalizes it once. The two hashing functions are one-shot uses of this hasher.
 */
#include "Sha256.h"

#include <QFile>

#include <openssl/evp.h>

#include <new>

namespace medrova::update {

struct Sha256::Context
{
    EVP_MD_CTX *md = nullptr;
};

Sha256::Sha256()
    : m_context(std::make_unique<Context>())
{
    m_context->md = EVP_MD_CTX_new();
    // Throwing here means a constructed hasher always holds an initialized context.
    if (!m_context->md || EVP_DigestInit_ex(m_context->md, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context->md);
}

void Sha256::add(QByteArrayView data)
{
    if (!data.isEmpty())
        EVP_DigestUpdate(m_context->md, data.data(), size_t(data.size()));
}

QByteArray Sha256::hexDigest()
{
    // EVP_MAX_MD_SIZE fits any digest; for SHA-256 the length comes back as 32, which toHex turns
    // into 64 lowercase digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->md, digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), qsizetype(length)).toHex();
}

QByteArray sha256Hex(QByteArrayView data)
{
    Sha256 hash;
    hash.add(data);
    return hash.hexDigest();
}

std::optional<QByteArray> sha256HexOfFile(const QString &hostFile)
{
    QFile file(hostFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256 hash;
    // One 256 KiB buffer is reused for every read; a read of -1 is an error and gives nothing, and
    // 0 marks the end.
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        hash.add(QByteArrayView(piece.constData(), qsizetype(got)));
    }
    return hash.hexDigest();
}

bool isSha256Hex(QByteArrayView text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace medrova::update
