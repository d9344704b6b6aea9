#pragma once

#include <QByteArray>
#include <QString>

// Shop passwords are kept only as salted PBKDF2-HMAC-SHA256 keys.
namespace veltaro::standin {

// The current recommendation for PBKDF2-HMAC-SHA256; each stored hash keeps its own count, so
// raising this later leaves existing shops able to log in.
inline constexpr int kDefaultPbkdf2Iterations = 600000;

struct PasswordHash {
    QByteArray salt;
    QByteArray key;
    int iterations = 0;
};

// A fresh random salt for every call, so equal passwords never give equal hashes.
PasswordHash hashPassword(const QString &password, int iterations);

// Compares in constant time so that the answer's timing tells nothing about the stored key.
bool passwordMatches(const PasswordHash &stored, const QString &password);

} // namespace veltaro::standin
