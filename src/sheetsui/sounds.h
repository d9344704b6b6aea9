#pragma once

#include <QObject>
#include <array>

class QSoundEffect;

namespace veltaro::sheetsui {

// What a worker who looks at the goods, not at the screen, must hear.
enum class Sound {
    Look,       // a scan that needs a look: an unknown barcode, a wrong check digit, a refusal
    SendFailed, // a send that ended with lines not booked, or not known to be
};

// Plays the window's sounds, short tones of our own. Each player is made at its first use, so
// that a program that never sounds (a test, the screenshots) opens no audio device.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundPlayer(QObject *parent = nullptr);

    void play(veltaro::sheetsui::Sound sound);

private:
    std::array<QSoundEffect *, 2> m_effects{};
};

} // namespace veltaro::sheetsui
