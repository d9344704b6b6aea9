/*
 * Stores and checks shop passwords as PBKDF2-HMAC-SHA256 keys, using a random 16-byte salt and a
 * 32-byte key. hashPassword draws a fresh salt for each call. passwordMatches derives a key again
 * with the stored salt and iteration count and compares the two keys byte by byte.
 */
#include "standin/passwordhash.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace veltaro::standin {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

QByteArray deriveKey(const QString &password, const QByteArray &salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyBytes);
}

} // namespace

PasswordHash hashPassword(const QString &password, int iterations) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The 16 salt bytes are filled as four 32-bit words taken from the system random generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          kSaltBytes / int(sizeof(quint32)));
    return {salt, deriveKey(password, salt, iterations), iterations};
}

bool passwordMatches(const PasswordHash &stored, const QString &password) {
    // A record with no salt or a non-positive iteration count never matches, whatever the
    // password.
    if (stored.iterations <= 0 || stored.salt.isEmpty())
        return false;
    const QByteArray key = deriveKey(password, stored.salt, stored.iterations);
    if (key.size() != stored.key.size())
        return false;
    unsigned char difference = 0;
    // The loop visits every byte regardless of what it finds, so the time taken does not depend on
    // where the first differing byte lies.
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(key[i] ^ stored.key[i]);
    return difference == 0;
}

} // namespace veltaro::standin
