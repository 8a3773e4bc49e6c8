/*
 * Simulates PCM streams, jacks and mixers in memory behind one mutex. Scripts, records and the
 * vanished flag are kept by device name, not by handle, so they outlive a close and a reopen. Each
 * PCM call first checks the stream's state through stateError, then uses up a script step if it
 * reads or writes, and notes what happened in the stream's record. The order a caller must keep is
 * open, configure, then start or transfer; after an error, prepare or resume comes first. Tests
 * set the knobs and read the records from other threads, and changed_ wakes those who wait.
 */
#include "Platform/Audio/Fake/ScriptedAlsaDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// Frames a playback takes with its script used up before it answers -EAGAIN
// (a render loop left running against the fake stays bounded in memory).
constexpr std::size_t kPlaybackLimitFrames = 1u << 22;
}  // namespace

// One open PCM. The handle given out is this object's address, so streams_ holds it by unique_ptr
// and it stays put when the vector grows.
struct ScriptedAlsaDriver::Stream {
    std::string name;
    bool capture = false;
    State state = State::Setup;
    std::size_t channels = 1;
    std::size_t startThreshold = 1;
    // Frames written since the last prepare or drop; nothing is subtracted for frames played.
    // taken counts over the stream's whole life and is never reset.
    std::size_t queued = 0;
    std::size_t taken = 0;
    Stream* partner = nullptr;
};

// Holds the element's key rather than a pointer, so volumes live in elements_ and are shared by
// every handle on the same element.
struct ScriptedAlsaDriver::MixerHandle {
    std::pair<std::string, std::string> key;
    bool broken = false;
};

ScriptedAlsaDriver::ScriptedAlsaDriver() = default;
ScriptedAlsaDriver::~ScriptedAlsaDriver() = default;

// ---------------------------------------------------------------- knobs

void ScriptedAlsaDriver::addDevice(const std::string& name, Device device) {
    std::lock_guard lock(mutex_);
    devices_[name] = std::move(device);
}

void ScriptedAlsaDriver::scriptReads(const std::string& name, std::vector<long> steps) {
    std::lock_guard lock(mutex_);
    auto& script = scripts_[{name, true}];
    script.insert(script.end(), steps.begin(), steps.end());
    // Forgets earlier starved reads, so waitForReadsUsed waits for a reader that came back after
    // these new steps.
    waitingReads_[name] = 0;
    changed_.notify_all();
}

void ScriptedAlsaDriver::scriptWrites(const std::string& name, std::vector<long> steps) {
    std::lock_guard lock(mutex_);
    auto& script = scripts_[{name, false}];
    script.insert(script.end(), steps.begin(), steps.end());
}

void ScriptedAlsaDriver::setResumeResult(int rc) {
    std::lock_guard lock(mutex_);
    resumeResult_ = rc;
}

void ScriptedAlsaDriver::vanish(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Kept by name, so both directions of the device fail with -ENODEV from their next call on;
    // the notify cuts short a read that is waiting.
    vanished_[name] = true;
    changed_.notify_all();
}

void ScriptedAlsaDriver::reappear(const std::string& name) {
    std::lock_guard lock(mutex_);
    vanished_[name] = false;
}

void ScriptedAlsaDriver::setRealtimeRefused(bool refused) {
    std::lock_guard lock(mutex_);
    realtimeRefused_ = refused;
}

void ScriptedAlsaDriver::setJacks(const std::string& control, std::optional<std::vector<Jack>> jacks) {
    std::lock_guard lock(mutex_);
    jacks_[control] = std::move(jacks);
}

void ScriptedAlsaDriver::setCards(std::vector<std::string> controls) {
    std::lock_guard lock(mutex_);
    cards_ = std::move(controls);
}

void ScriptedAlsaDriver::addMixerElement(const std::string& control, const std::string& element, float volume,
                                         bool captureVolume) {
    std::lock_guard lock(mutex_);
    elements_[{control, element}] = Element{volume, 0, captureVolume};
}

void ScriptedAlsaDriver::breakOpenMixers() {
    std::lock_guard lock(mutex_);
    // Marks just the handles in the list now; openMixer makes new ones unbroken.
    for (auto& m : mixers_) m->broken = true;
}

// ---------------------------------------------------------------- observations

ScriptedAlsaDriver::StreamRecord ScriptedAlsaDriver::stream(const std::string& name, bool capture) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find({name, capture});
    return it == records_.end() ? StreamRecord{} : it->second;
}

int ScriptedAlsaDriver::mixerOpens() const {
    std::lock_guard lock(mutex_);
    return mixerOpens_;
}

float ScriptedAlsaDriver::mixerVolume(const std::string& control, const std::string& element) const {
    std::lock_guard lock(mutex_);
    auto it = elements_.find({control, element});
    // -1 means no such element; setPlaybackVolume clamps to 0..1 and so cannot store it.
    return it == elements_.end() ? -1 : it->second.volume;
}

float ScriptedAlsaDriver::captureVolume(const std::string& control, const std::string& element) const {
    std::lock_guard lock(mutex_);
    auto it = elements_.find({control, element});
    return it == elements_.end() ? -1 : it->second.capture;
}

int ScriptedAlsaDriver::realtimeRequests() const {
    std::lock_guard lock(mutex_);
    return realtimeRequests_;
}

bool ScriptedAlsaDriver::waitForReadsUsed(const std::string& name, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // An empty script alone is not enough, as the last step may still be in the reader's hands. A
    // further read that found nothing shows that the reader has come back for more. Both
    // conditions change under mutex_, with a notify after each.
    return changed_.wait_for(lock, timeout, [&] {
        auto script = scripts_.find({name, true});
        auto waiting = waitingReads_.find(name);
        return (script == scripts_.end() || script->second.empty()) && waiting != waitingReads_.end() &&
               waiting->second > 0;
    });
}

// ---------------------------------------------------------------- PCM

ScriptedAlsaDriver::Stream* ScriptedAlsaDriver::streamOf(Pcm* pcm) { return reinterpret_cast<Stream*>(pcm); }

ScriptedAlsaDriver::StreamRecord& ScriptedAlsaDriver::recordOf(const Stream& s) {
    return records_[{s.name, s.capture}];
}

// Answers what a call on this stream would fail with, or 0 when it is prepared or running. Absence
// is tested before the state, so a vanished device gives -ENODEV even in xrun. Calls that are
// allowed in any state, such as prepare and drop, heed only -ENODEV.
int ScriptedAlsaDriver::stateError(const Stream& s) const {
    auto gone = vanished_.find(s.name);
    if (gone != vanished_.end() && gone->second) return -ENODEV;
    switch (s.state) {
    case State::Setup: return -EBADFD;
    case State::Xrun: return -EPIPE;
    case State::Suspended: return -ESTRPIPE;
    default: return 0;
    }
}

// Starts the stream and its linked partner together. The caller holds mutex_. A stream already
// running is skipped, so its start is not counted twice.
void ScriptedAlsaDriver::startLocked(Stream& s) {
    auto begin = [this](Stream& t) {
        if (t.state == State::Running) return;
        t.state = State::Running;
        auto& record = recordOf(t);
        // Only the first start since the open notes the queue; restarts after an xrun leave it
        // alone. With a threshold of 1024 and writes of 512, it holds 1024.
        if (record.starts++ == 0) record.queuedAtFirstStart = t.queued;
    };
    begin(s);
    if (s.partner) begin(*s.partner);
}

// Puts the stream in the state its scripted error implies. After -EPIPE on a linked capture, the
// playback's next write also answers -EPIPE, without using up a step of its own script. Other
// errors, such as -EIO, are passed on and change no state.
void ScriptedAlsaDriver::applyErrorLocked(Stream& s, long error) {
    auto set = [&](State state) {
        s.state = state;
        if (s.partner) s.partner->state = state;  // linked streams stop together
    };
    if (error == -EPIPE) set(State::Xrun);
    if (error == -ESTRPIPE) set(State::Suspended);
    if (error == -ENODEV) vanished_[s.name] = true;
}

int ScriptedAlsaDriver::openPcm(Pcm** pcm, const std::string& name, bool capture, bool) {
    std::lock_guard lock(mutex_);
    *pcm = nullptr;
    auto gone = vanished_.find(name);
    if (!devices_.count(name) || (gone != vanished_.end() && gone->second)) return -ENOENT;
    auto s = std::make_unique<Stream>();
    s->name = name;
    s->capture = capture;
    *pcm = reinterpret_cast<Pcm*>(s.get());
    auto& record = records_[{name, capture}];
    // A fresh record for each open, with only the count of opens carried over; a failed open
    // returns earlier and leaves the old record readable.
    const int opens = record.opens;
    record = StreamRecord{};
    record.opens = opens + 1;
    streams_.push_back(std::move(s));
    return 0;
}

int ScriptedAlsaDriver::configurePcm(Pcm* pcm, const PcmSettings& settings, PcmGranted* granted) {
    std::lock_guard lock(mutex_);
    Stream* s = streamOf(pcm);
    // A new stream is in Setup, for which stateError answers -EBADFD; that is expected here, so
    // only a vanished device stops the call.
    if (int rc = stateError(*s); rc == -ENODEV) return rc;
    const Device& d = devices_[s->name];
    granted->rate = settings.rate;
    if (!d.convertsRate && !d.rates.empty() &&
        std::find(d.rates.begin(), d.rates.end(), settings.rate) == d.rates.end()) {
        // Takes the nearest rate the card has: asked for 16000 with 44100 and 48000 on offer, the
        // distances are 28100 and 32000, so 44100 is granted. On a tie the rate listed first wins.
        // The casts to long keep the difference from wrapping round as unsigned.
        granted->rate = *std::min_element(d.rates.begin(), d.rates.end(), [&](unsigned a, unsigned b) {
            return std::labs(static_cast<long>(a) - static_cast<long>(settings.rate)) <
                   std::labs(static_cast<long>(b) - static_cast<long>(settings.rate));
        });
    }
    granted->periodFrames = d.periodFrames ? d.periodFrames : settings.periodFrames;
    // At least four granted periods: with a device period of 1024, a request for 2048 frames is
    // raised to 4096.
    granted->bufferFrames = std::max(settings.bufferFrames, 4 * granted->periodFrames);
    s->channels = settings.channels;
    // Capped at the granted buffer: a threshold of 8192 with a buffer of 4096 starts the stream at
    // 4096.
    s->startThreshold = std::min(settings.startThreshold, granted->bufferFrames);
    s->state = State::Prepared;
    auto& record = recordOf(*s);
    record.granted = *granted;
    record.startThreshold = s->startThreshold;
    return 0;
}

int ScriptedAlsaDriver::link(Pcm* a, Pcm* b) {
    std::lock_guard lock(mutex_);
    Stream* x = streamOf(a);
    Stream* y = streamOf(b);
    // Both devices are asked before either stream is changed, so a refused link leaves the two
    // independent.
    for (Stream* s : {x, y})
        if (int rc = devices_[s->name].linkError) return rc;
    x->partner = y;
    y->partner = x;
    recordOf(*x).linked = recordOf(*y).linked = true;
    return 0;
}

int ScriptedAlsaDriver::prepare(Pcm* pcm) {
    std::lock_guard lock(mutex_);
    Stream* s = streamOf(pcm);
    if (int rc = stateError(*s); rc == -ENODEV) return rc;
    // Leaves any state but a vanished device, and empties the queue so that playback has to reach
    // its threshold again. Only this stream changes; a linked partner in xrun needs its own
    // prepare.
    s->state = State::Prepared;
    s->queued = 0;
    ++recordOf(*s).prepares;
    return 0;
}

int ScriptedAlsaDriver::start(Pcm* pcm) {
    std::lock_guard lock(mutex_);
    Stream* s = streamOf(pcm);
    if (int rc = stateError(*s); rc != 0) return rc;
    if (s->state != State::Prepared) return -EBADFD;
    startLocked(*s);
    return 0;
}

// Reads one script step per call. The state is checked before the script, so a stream in xrun
// keeps its remaining steps for after the recovery.
long ScriptedAlsaDriver::readFrames(Pcm* pcm, void* into, std::size_t frames) {
    std::unique_lock lock(mutex_);
    Stream* s = streamOf(pcm);
    if (int rc = stateError(*s); rc != 0) return rc;
    auto& script = scripts_[{s->name, true}];
    if (script.empty()) {
        ++waitingReads_[s->name];
        changed_.notify_all();
        // The wait lets go of mutex_, so a test can add steps or make the device vanish meanwhile.
        // The answer is -EAGAIN in any case, and the caller sees the change on its next read.
        changed_.wait_for(lock, std::chrono::milliseconds(2));
        return -EAGAIN;
    }
    const long step = script.front();
    script.pop_front();
    changed_.notify_all();
    if (step < 0) {
        applyErrorLocked(*s, step);
        return step;
    }
    if (s->state == State::Prepared) startLocked(*s);
    // A step larger than the request is cut, and the rest is dropped: a step of 480 read with room
    // for 256 gives 256 frames, and the other 224 do not come later.
    const std::size_t n = std::min(frames, static_cast<std::size_t>(step));
    auto* out = static_cast<std::int16_t*>(into);
    auto& count = framesCaptured_[s->name];
    // Every channel of a frame gets the same number: in stereo from count 100, the samples are
    // 100, 100, 101, 101. The count belongs to the device name and runs on over a reopen; after
    // 32767 comes 0, which keeps it within 16 bits.
    for (std::size_t i = 0; i < n * s->channels; ++i)
        out[i] = static_cast<std::int16_t>((count + i / s->channels) % 32768);
    count += n;
    return static_cast<long>(n);
}

// Without a script step the whole request is taken; a step limits it or fails it. The bytes are
// copied to the record before the start is considered, so the threshold counts the frames of this
// very write.
long ScriptedAlsaDriver::writeFrames(Pcm* pcm, const void* from, std::size_t frames) {
    std::unique_lock lock(mutex_);
    Stream* s = streamOf(pcm);
    if (int rc = stateError(*s); rc != 0) return rc;
    auto& script = scripts_[{s->name, false}];
    std::size_t n = frames;
    if (!script.empty()) {
        const long step = script.front();
        script.pop_front();
        if (step < 0) {
            applyErrorLocked(*s, step);
            return step;
        }
        n = std::min(frames, static_cast<std::size_t>(step));
    } else if (s->taken >= kPlaybackLimitFrames) {
        changed_.wait_for(lock, std::chrono::milliseconds(2));
        return -EAGAIN;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(from);
    auto& written = recordOf(*s).written;
    // Two bytes for each sample: 256 stereo frames add 1024 bytes.
    written.insert(written.end(), bytes, bytes + n * s->channels * 2);
    s->taken += n;
    s->queued += n;
    // With a threshold of 1024 and writes of 480, the third write brings the queue to 1440 and
    // starts the stream.
    if (s->state == State::Prepared && s->queued >= s->startThreshold) startLocked(*s);
    return static_cast<long>(n);
}

int ScriptedAlsaDriver::resume(Pcm* pcm) {
    std::lock_guard lock(mutex_);
    Stream* s = streamOf(pcm);
    // Only a suspended stream can resume: a healthy one answers -EBADFD, any other gives its own
    // error.
    if (int rc = stateError(*s); rc != -ESTRPIPE) return rc == 0 ? -EBADFD : rc;
    // A refusal leaves the stream suspended, so the caller has to prepare it instead.
    if (resumeResult_ != 0) return resumeResult_;
    // Both linked streams run on with their queues kept, and this is not counted as a start.
    s->state = State::Running;
    if (s->partner) s->partner->state = State::Running;
    return 0;
}

int ScriptedAlsaDriver::drop(Pcm* pcm) {
    std::lock_guard lock(mutex_);
    Stream* s = streamOf(pcm);
    if (int rc = stateError(*s); rc == -ENODEV) return rc;
    // Back to Setup, so reads, writes and start answer -EBADFD until the stream is prepared again.
    s->state = State::Setup;
    s->queued = 0;
    return 0;
}

void ScriptedAlsaDriver::closePcm(Pcm* pcm) {
    std::lock_guard lock(mutex_);
    Stream* s = streamOf(pcm);
    // The partner outlives this stream and would otherwise keep a pointer to freed memory.
    if (s->partner) s->partner->partner = nullptr;
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(), [s](const auto& p) { return p.get() == s; }),
                   streams_.end());
}

int ScriptedAlsaDriver::requestRealtimeScheduling(int) {
    std::lock_guard lock(mutex_);
    // Refused requests count too.
    ++realtimeRequests_;
    return realtimeRefused_ ? -EPERM : 0;
}

// ---------------------------------------------------------------- controls and mixer

AlsaDriver::JackRead ScriptedAlsaDriver::readJacks(const std::string& control, std::vector<Jack>* jacks) {
    std::lock_guard lock(mutex_);
    // Emptied first, so a caller never finds jacks from an earlier read after NoControl or
    // Unreadable.
    jacks->clear();
    auto it = jacks_.find(control);
    if (it == jacks_.end()) return JackRead::NoControl;
    if (!it->second) return JackRead::Unreadable;
    *jacks = *it->second;
    return JackRead::Read;
}

std::vector<std::string> ScriptedAlsaDriver::cardControls() {
    std::lock_guard lock(mutex_);
    return cards_;
}

AlsaDriver::Mixer* ScriptedAlsaDriver::openMixer(const std::string& control, const std::string& element) {
    std::lock_guard lock(mutex_);
    // Counts attempts, including those for an element that does not exist.
    ++mixerOpens_;
    if (!elements_.count({control, element})) return nullptr;
    auto m = std::make_unique<MixerHandle>();
    m->key = {control, element};
    auto* handle = reinterpret_cast<Mixer*>(m.get());
    mixers_.push_back(std::move(m));
    return handle;
}

void ScriptedAlsaDriver::closeMixer(Mixer* mixer) {
    std::lock_guard lock(mutex_);
    auto* m = reinterpret_cast<MixerHandle*>(mixer);
    mixers_.erase(std::remove_if(mixers_.begin(), mixers_.end(), [m](const auto& p) { return p.get() == m; }),
                  mixers_.end());
}

int ScriptedAlsaDriver::playbackVolume(Mixer* mixer, float* volume) {
    std::lock_guard lock(mutex_);
    auto* m = reinterpret_cast<MixerHandle*>(mixer);
    if (m->broken) return -EIO;
    *volume = elements_[m->key].volume;
    return 0;
}

int ScriptedAlsaDriver::setPlaybackVolume(Mixer* mixer, float volume) {
    std::lock_guard lock(mutex_);
    auto* m = reinterpret_cast<MixerHandle*>(mixer);
    if (m->broken) return -EIO;
    // Out-of-range values are pulled in: 1.3 is stored as 1.0. The element is known to exist,
    // since openMixer checked it and elements are never removed.
    elements_[m->key].volume = std::clamp(volume, 0.0f, 1.0f);
    return 0;
}

bool ScriptedAlsaDriver::hasCaptureVolume(Mixer* mixer) {
    std::lock_guard lock(mutex_);
    auto* m = reinterpret_cast<MixerHandle*>(mixer);
    // A broken handle also answers false, so false alone does not prove that the element lacks a
    // capture volume.
    return !m->broken && elements_[m->key].hasCapture;
}

int ScriptedAlsaDriver::setCaptureVolume(Mixer* mixer, float volume) {
    std::lock_guard lock(mutex_);
    auto* m = reinterpret_cast<MixerHandle*>(mixer);
    // The broken handle is reported before the missing capture volume, so -ENOENT comes only from
    // a working handle.
    if (m->broken) return -EIO;
    if (!elements_[m->key].hasCapture) return -ENOENT;
    elements_[m->key].capture = std::clamp(volume, 0.0f, 1.0f);
    return 0;
}

}  // namespace platform
