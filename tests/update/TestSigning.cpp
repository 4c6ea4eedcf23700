/*
 * Wraps an OpenSSL private key in a TestSigner that signs version files for the update tests:
 * testKey reads the fixture PEM, freshKey generates a new Ed25519 pair, and both pass through the
 * private constructor, which throws on a null key. publicKey and sign fill fixed-size raw buffers,
 * and signedFile appends a base64 signature line over exactly the given bytes, which versionLines
 * builds.
 */
#include "TestSigning.h"

#include "TestPrefix.h"

#include <QString>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

TestSigner::TestSigner(evp_pkey_st *key)
    : m_key(key, EVP_PKEY_free)
{
    if (!key)
        throw std::runtime_error("no Ed25519 key");
}

TestSigner TestSigner::testKey()
{
    const QByteArray pem = readFixture(QStringLiteral(MEDROVA_UPDATE_TEST_DIR), QStringLiteral("update-test-key.pem"));
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // A PEM that does not read gives a null key, which the constructor turns into an exception.
    return TestSigner(key);
}

TestSigner TestSigner::freshKey()
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // The key stays null when the context or its init fails, so the constructor throws.
    if (context && EVP_PKEY_keygen_init(context) == 1)
        EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    return TestSigner(key);
}

QByteArray TestSigner::publicKey() const
{
    QByteArray raw(32, Qt::Uninitialized);
    size_t size = 32;
    EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size);
    return raw;
}

QByteArray TestSigner::sign(QByteArrayView message) const
{
    QByteArray signature(64, Qt::Uninitialized);
    size_t size = 64;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // No digest is named: Ed25519 signs the whole message in one EVP_DigestSign call.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get());
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(message.data()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature;
}

QByteArray TestSigner::signedFile(QByteArrayView lines, QByteArrayView lineEnd) const
{
    return lines.toByteArray() + sign(lines).toBase64() + lineEnd.toByteArray();
}

QByteArray versionLines(QByteArrayView key, QByteArrayView url, QByteArrayView size, QByteArrayView sha256,
                        QByteArrayView lineEnd)
{
    const QByteArray end = lineEnd.toByteArray();
    // Every field is followed by the line end, the fourth included.
    return key.toByteArray() + end + url.toByteArray() + end + size.toByteArray() + end + sha256.toByteArray() + end;
}
