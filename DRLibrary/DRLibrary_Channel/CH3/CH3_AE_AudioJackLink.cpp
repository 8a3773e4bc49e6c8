/*
 * Joins the channel controller's audio interface to three parts: the process-wide session object,
 * and a command generator and a player that belong to this link. Calls pass straight through,
 * session and volume calls to session_, tone and output calls to generator_, and playing,
 * recording and decoding calls to player_. The player reads from the generator through a raw
 * pointer set in the constructor, so the destructor has to undo that connection. The link's own
 * state is the token of the one event observer it keeps at the session.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_AE_AudioJackLink.h"

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"

namespace trovix {

CH3_AE_AudioJackLink::CH3_AE_AudioJackLink()
    : session_(CH3_AE_AudioController::sharedController()),
      generator_(std::make_shared<CH3_AE_CommandGenerator>()),
      player_(std::make_shared<CH3_AE_AudioPlayerAndRecorder>()) {
    player_->SetCommandGenerator(generator_.get());
}

// The order matters. The session outlives this link, so the observer goes first, or later events
// would still call into its owner. Then the player stops, and only after that does it lose its
// pointer to the generator, which is released with the members.
CH3_AE_AudioJackLink::~CH3_AE_AudioJackLink() {
    setAudioEventObserver({});
    player_->stopPlayerAndRecorderAndReset();
    player_->SetCommandGenerator(nullptr);
}

// The provider builds a new link on each call, so each has a fresh generator and player, while the
// session's state, its volume level and last event code included, carries over from one link to
// the next.
void CH3_AE_AudioJackLink::install() {
    CH3_GenericChannelController::setAudioLinkProvider([] { return std::make_shared<CH3_AE_AudioJackLink>(); });
}

void CH3_AE_AudioJackLink::setupAudioSession() { session_->setupAudioSession(); }
// Only stores the level; the output volume moves once startPollingUpdateAudioVolume has its timer
// ticking.
void CH3_AE_AudioJackLink::setupAudioVolume(double volume) { session_->setupAudioVolume(volume); }
bool CH3_AE_AudioJackLink::activateAudioSession() { return session_->activateAudioSession(); }
bool CH3_AE_AudioJackLink::deactivateAudioSession() { return session_->deactivateAudioSession(); }
// The session answers this with a constant true, without looking at the route.
bool CH3_AE_AudioJackLink::IsHeadSetPluggedIn() { return session_->IsHeadSetPluggedIn(); }
// Not a plain query: the session checks the route, counts headphone-only results and may raise
// 202, so the observer can run before this returns.
bool CH3_AE_AudioJackLink::isDevicePresent() { return session_->isDevicePresent(); }
bool CH3_AE_AudioJackLink::isAllowMicrophoneUsage() { return session_->isAllowMicrophoneUsage(); }
bool CH3_AE_AudioJackLink::IsOtherAudioIsPlaying() { return session_->IsOtherAudioIsPlaying(); }
void CH3_AE_AudioJackLink::setDetectDeviceChange(bool detect) { session_->setDetectDeviceChange(detect); }
void CH3_AE_AudioJackLink::hideSystemVolumePopupAndSaveCurrentVolume(const std::string& caller) {
    session_->hideSystemVolumePopupAndSaveCurrentVolume(caller);
}
void CH3_AE_AudioJackLink::showSystemVolumePopupAndRestoreVolume(const std::string& caller) {
    session_->showSystemVolumePopupAndRestoreVolume(caller);
}
void CH3_AE_AudioJackLink::enablePollingVolumeInBackground(bool enable) {
    session_->enablePollingVolumeInBackground(enable);
}
void CH3_AE_AudioJackLink::enableRestoreVolumeInBackground(bool enable) {
    session_->enableRestoreVolumeInBackground(enable);
}
void CH3_AE_AudioJackLink::startPollingUpdateAudioVolume(const std::string& caller) {
    session_->startPollingUpdateAudioVolume(caller);
}
void CH3_AE_AudioJackLink::stopPollingUpdateAudioVolume(const std::string& caller) {
    session_->stopPollingUpdateAudioVolume(caller);
}
// The code belongs to the shared session, so it may come from an event raised before this link
// existed.
int CH3_AE_AudioJackLink::objAudioEventCode() const { return session_->objAudioEventCode(); }

// Keeps at most one observer per link: the old one is removed before the new one is added, and an
// empty function only removes. Say token 3 is held: it is erased and the new observer gets a
// higher one, or observerToken_ becomes 0. The session runs observers without holding its lock, so
// an observer may replace itself from inside its own call.
void CH3_AE_AudioJackLink::setAudioEventObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    if (observerToken_) session_->removeAudioEventObserver(observerToken_);
    observerToken_ = observer ? session_->addAudioEventObserver(std::move(observer)) : 0;
}

std::string CH3_AE_AudioJackLink::getAudioEngineVersion() const { return CH3_AE_AudioController::getAudioEngineVersion(); }

void CH3_AE_AudioJackLink::startPlayerAndRecorder() { player_->startPlayerAndRecorder(); }
void CH3_AE_AudioJackLink::stopPlayerAndRecorderAndReset() { player_->stopPlayerAndRecorderAndReset(); }
void CH3_AE_AudioJackLink::setDecodeMethod_EndDetectByLength() { player_->setDecodeMethod_EndDetectByLength(); }
void CH3_AE_AudioJackLink::setDecodeMethod_EndDetectBySlience() { player_->setDecodeMethod_EndDetectBySlience(); }
void CH3_AE_AudioJackLink::SetDataRate(double dataRate) { player_->SetDataRate(dataRate); }
void CH3_AE_AudioJackLink::SetDataRate(double dataRate, double dataRate2) { player_->SetDataRate(dataRate, dataRate2); }
void CH3_AE_AudioJackLink::setBatchMode(int mode) { player_->setBatchMode(mode); }
platform::Bytes CH3_AE_AudioJackLink::getSignalResult() { return player_->getSignalResult(); }
double CH3_AE_AudioJackLink::getSignalFrequency() { return player_->getSignalFrequency(); }
std::string CH3_AE_AudioJackLink::getAudioDecoderVersion() const { return player_->getAudioDecoderVersion(); }

void CH3_AE_AudioJackLink::setAudioCallbackCode(int code) { generator_->setAudioCallbackCode(code); }
void CH3_AE_AudioJackLink::setCmdOutputFrequency(double bitsPerSecond) { generator_->setCmdOutputFrequency(bitsPerSecond); }
// A static value of the generator class, so it is the same for each link and needs no instance.
double CH3_AE_AudioJackLink::getSampleRate() const { return CH3_AE_CommandGenerator::getSampleRate(); }
void CH3_AE_AudioJackLink::GenerateTone_PlayNonStopPowerFreq() { generator_->GenerateTone_PlayNonStopPowerFreq(); }
void CH3_AE_AudioJackLink::GenerateTone_PlayZero() { generator_->GenerateTone_PlayZero(); }
// The short form is the three-argument one with mode 0.
void CH3_AE_AudioJackLink::GenerateTone_Command(const platform::Bytes& frame, int wavLength) {
    generator_->GenerateTone_Command(frame, wavLength, 0);
}
void CH3_AE_AudioJackLink::GenerateTone_Command(const platform::Bytes& frame, int wavLength, int mode) {
    generator_->GenerateTone_Command(frame, wavLength, mode);
}
void CH3_AE_AudioJackLink::GenerateTone_FreqAndCommand(double frequency, double playTimeInSecond,
                                                       const platform::Bytes& frame, int wavLength) {
    generator_->GenerateTone_FreqAndCommand(frequency, playTimeInSecond, frame, wavLength);
}
void CH3_AE_AudioJackLink::GenerateTone_Frequency(double frequency, double playTimeInSecond) {
    generator_->GenerateTone_Frequency(frequency, playTimeInSecond);
}
void CH3_AE_AudioJackLink::GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                                  double playTimeInSecond2) {
    generator_->GenerateTone_Frequency(frequency1, playTimeInSecond1, frequency2, playTimeInSecond2);
}

}  // namespace trovix
