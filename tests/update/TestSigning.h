#pragma once
// Signing for the update tests with the tests' own key pair
// (update-test-key.pem / .pub beside this file; a test key, never a
// release's) or a fresh one, through OpenSSL itself.
#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_pkey_st;

class TestSigner
{
public:
    // The tests' key pair.
    static TestSigner testKey();
    // A fresh key pair: signatures a build with the test key must refuse.
    static TestSigner freshKey();

    QByteArray publicKey() const; // raw 32 octets
    QByteArray sign(QByteArrayView message) const; // raw 64 octets

    // `lines` (lines 1-4 with their line ends) followed by line 5, the
    // base64 signature over exactly those octets, and `lineEnd`.
    QByteArray signedFile(QByteArrayView lines, QByteArrayView lineEnd = "\r\n") const;

private:
    explicit TestSigner(evp_pkey_st *key);
    std::shared_ptr<evp_pkey_st> m_key;
};

// Lines 1-4 of a version file: key, URL, size, SHA-256, each ended by `lineEnd`.
QByteArray versionLines(QByteArrayView key, QByteArrayView url, QByteArrayView size, QByteArrayView sha256,
                        QByteArrayView lineEnd = "\r\n");
