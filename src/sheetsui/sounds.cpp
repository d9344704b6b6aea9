#include "sheetsui/sounds.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

// The resources of a static library are brought in by name, from outside any namespace.
static void initSoundResources() {
    Q_INIT_RESOURCE(sheetsui);
}

namespace veltaro::sheetsui {

SoundPlayer::SoundPlayer(QObject *parent)
    : QObject(parent) {}

void SoundPlayer::play(Sound sound) {
    const auto which = std::size_t(sound);
    QSoundEffect *&effect = m_effects.at(which);
    if (effect == nullptr) {
        initSoundResources();
        effect = new QSoundEffect(this);
        effect->setSource(QUrl(sound == Sound::Look
                                   ? QStringLiteral("qrc:/veltaro/look.wav")
                                   : QStringLiteral("qrc:/veltaro/sendfailed.wav")));
    }
    // Without a sound device the bell is all there is.
    if (effect->status() == QSoundEffect::Error)
        QApplication::beep();
    else
        effect->play();
}

} // namespace veltaro::sheetsui
