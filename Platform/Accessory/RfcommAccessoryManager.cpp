/*
 * Turns Bluetooth devices into listed accessories and opens sessions to them. refresh() runs on
 * the serial queue: it gathers candidate addresses, removes listed readers that no longer qualify,
 * and calls query() for unlisted ones whose back-off has passed. query() either lists the reader
 * or lengthens its back-off. Listing, sessions and hang-ups meet in devices_, which mutex_ guards;
 * calls to the source are made outside that lock because they can block. An entry is matched by
 * its Accessory object as well as its address, so a late hang-up from an older listing leaves the
 * new one alone.
 */
#include "Platform/Accessory/RfcommAccessoryManager.h"

#include "Platform/Accessory/BlueZRfcommDeviceSource.h"
#include "Platform/Accessory/RfcommStreams.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <bluetooth/bluetooth.h>

#include <algorithm>

namespace platform {

namespace {

// Function-local statics are built on first use, so the host can name its readers before a manager
// exists. Hold this mutex around any use of pairedAddresses().
std::mutex& pairedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& pairedAddresses() {
    static std::vector<std::string> addresses;
    return addresses;
}

// The canonical (upper-case) form of an address, or empty when it is none.
std::string canonicalAddress(const std::string& text) {
    bdaddr_t parsed;
    if (bachk(text.c_str()) != 0 || str2ba(text.c_str(), &parsed) != 0) return {};
    // Room for 17 characters such as 00:11:22:33:44:55 and the terminator. Upper- and lower-case
    // spellings come out the same, which the map keys and comparisons below depend on.
    char out[18] = {};
    ba2str(&parsed, out);
    return out;
}

bool isSerialPort(const RfcommServiceRecord& record) {
    return std::find(record.serviceClasses.begin(), record.serviceClasses.end(),
                     RfcommAccessoryManager::kSerialPortClass) != record.serviceClasses.end();
}

}  // namespace

// ---------------------------------------------------------------- set-up

std::shared_ptr<RfcommAccessoryManager> RfcommAccessoryManager::make() {
    std::string why;
    if (!BlueZRfcommDeviceSource::kernelHasBluetooth(&why)) {
        logInfo("Bluetooth classic: unavailable, no Bluetooth in this kernel (" + why + ")");
        // This manager never gets a source or a queue: available_ stays false, which makes
        // openSession() return before it would use source_.
        return std::shared_ptr<RfcommAccessoryManager>(new RfcommAccessoryManager());
    }
    return makeWithSource(std::make_shared<BlueZRfcommDeviceSource>());
}

std::shared_ptr<RfcommAccessoryManager> RfcommAccessoryManager::makeWithSource(
    std::shared_ptr<RfcommDeviceSource> source) {
    std::shared_ptr<RfcommAccessoryManager> manager(new RfcommAccessoryManager());
    // start() calls weak_from_this(), so it has to run after a shared_ptr owns the object, not
    // from the constructor.
    if (source) manager->start(std::move(source));
    return manager;
}

void RfcommAccessoryManager::start(std::shared_ptr<RfcommDeviceSource> source) {
    available_ = true;
    source_ = std::move(source);
    queue_ = Scheduler::current()->makeSerialQueue("RfcommAccessoryManager");
    std::weak_ptr<RfcommAccessoryManager> weak = weak_from_this();
    refresher_ = queue_->postRepeating(kRefreshInterval, [weak] {
        if (auto self = weak.lock()) self->refresh();
    });
    queue_->post([weak] {
        if (auto self = weak.lock()) self->refresh();
    });
}

RfcommAccessoryManager::~RfcommAccessoryManager() { refresher_.cancel(); }

void RfcommAccessoryManager::setPairedReaderAddresses(std::vector<std::string> addresses) {
    std::vector<std::string> valid;
    for (auto& a : addresses)
        if (auto canonical = canonicalAddress(a); !canonical.empty()) valid.push_back(std::move(canonical));
    std::lock_guard lock(pairedMutex());
    pairedAddresses() = std::move(valid);
}

// ---------------------------------------------------------------- the cache

bool RfcommAccessoryManager::Device::hasOpenSession() {
    // Prunes the list as it checks, so the caller must hold mutex_. A socket that still exists but
    // has hung up does not count as open.
    std::erase_if(sessions, [](const std::weak_ptr<RfcommSocket>& weak) {
        auto socket = weak.lock();
        return !socket || socket->isHungUp();
    });
    return !sessions.empty();
}

void RfcommAccessoryManager::refresh() {
    const TimePoint now = Scheduler::current()->now();
    const bool adapter = source_->probeAdapter();
    if (adapterPresent_ != adapter) {
        // adapterPresent_ has three states. On the first pass it is empty, so a missing adapter is
        // logged but a present one is not; the second test asks whether an earlier pass stored a
        // value, not what the value was.
        if (!adapter) logInfo("Bluetooth classic: no Bluetooth adapter");
        else if (adapterPresent_) logInfo("Bluetooth classic: adapter found");
        adapterPresent_ = adapter;
    }

    // Candidates in order of asking: linked, paired with the system, named by the host.
    std::vector<std::pair<std::string, std::string>> candidates;  // address, known name
    std::set<std::string> links;
    // The first mention fixes the position, and a later one can supply the name: a linked address
    // enters without a name and takes it from the paired device of the same address.
    auto add = [&](const std::string& text, const std::string& name) {
        const std::string address = canonicalAddress(text);
        if (address.empty()) return;
        auto it = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return c.first == address; });
        if (it == candidates.end()) candidates.emplace_back(address, name);
        else if (it->second.empty()) it->second = name;
    };
    // Without an adapter there are no candidates, so the steps below drop listed readers that have
    // no open session and forget the back-offs.
    if (adapter) {
        for (const auto& link : source_->openLinks()) {
            add(link, {});
            if (auto address = canonicalAddress(link); !address.empty()) links.insert(address);
        }
        for (const auto& device : source_->pairedDevices()) add(device.address, device.name);
        std::vector<std::string> named;
        {
            std::lock_guard lock(pairedMutex());
            named = pairedAddresses();
        }
        for (const auto& address : named) add(address, {});
    }
    auto isCandidate = [&](const std::string& address) {
        return std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.first == address; });
    };

    // Listed readers that are no candidate any more, and have no session, are gone.
    std::vector<std::shared_ptr<Accessory>> gone;
    {
        std::lock_guard lock(mutex_);
        for (auto it = devices_.begin(); it != devices_.end();) {
            if (!isCandidate(it->first) && !it->second.hasOpenSession()) {
                gone.push_back(it->second.accessory);
                it = devices_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& accessory : gone)
        post([accessory](RfcommAccessoryManager& self) { self.announceDisconnect(accessory); });

    // Back-offs of devices that are no candidate are forgotten; a link that opened asks at once.
    std::erase_if(retries_, [&](const auto& entry) { return !isCandidate(entry.first); });
    // A link already open in the previous pass keeps its back-off; otherwise one that stays open
    // without answering would be asked on each refresh.
    for (const auto& address : links)
        if (!lastLinks_.count(address)) retries_.erase(address);
    lastLinks_ = links;

    for (const auto& [address, name] : candidates) {
        {
            // The lock covers the check alone, since query() can block. Nothing else can list the
            // address in between, because entries are added just by query() on this queue.
            std::lock_guard lock(mutex_);
            if (devices_.count(address)) continue;
        }
        auto retry = retries_.find(address);
        if (retry != retries_.end() && now < retry->second.due) continue;
        query(address, name, now);
    }
}

void RfcommAccessoryManager::query(const std::string& address, const std::string& knownName, TimePoint now) {
    auto answer = source_->serviceRecords(address);
    std::vector<ServiceRecord> records;
    // No answer leaves records empty, so it takes the same back-off path as a device without a
    // usable channel or protocol string.
    if (answer)
        for (auto& r : *answer)
            if (r.rfcommChannel > 0) records.push_back(std::move(r));
    auto strings = protocolStringsForRecords(records);
    if (strings.empty()) {
        // Seeded with half the first delay because the next statement doubles it: 1 s becomes 2 s,
        // then 4, 8, 16 and 32, and 64 is cut to 60. The due time counts from the start of the
        // refresh.
        auto [it, fresh] = retries_.try_emplace(address, Retry{now, kFirstRetryDelay / 2});
        it->second.delay = std::min<Duration>(it->second.delay * 2, kMaxRetryDelay);
        it->second.due = now + it->second.delay;
        return;
    }
    // A listed reader thus has no back-off, so after a hang-up the next refresh can ask it at
    // once.
    retries_.erase(address);
    const std::string name = knownName.empty() ? source_->remoteName(address) : knownName;
    std::shared_ptr<Accessory> accessory;
    {
        std::lock_guard lock(mutex_);
        accessory = std::make_shared<Accessory>(name, std::move(strings), nextConnectionID_++, address);
        devices_[address] = Device{accessory, std::move(records), {}};
    }
    post([accessory](RfcommAccessoryManager& self) { self.announceConnect(accessory); });
}

void RfcommAccessoryManager::dropped(const std::shared_ptr<Accessory>& accessory) {
    {
        std::lock_guard lock(mutex_);
        // Whichever of this method and refresh() erases the entry announces the disconnect, so one
        // listing gets one announcement.
        auto it = devices_.find(accessory->address());
        // An older listing's session may end after the reader was listed anew.
        if (it == devices_.end() || it->second.accessory != accessory) return;
        devices_.erase(it);
    }
    post([accessory](RfcommAccessoryManager& self) { self.announceDisconnect(accessory); });
}

// Announcements run on the main queue and hold the manager weakly, so one still queued when the
// manager goes is skipped.
void RfcommAccessoryManager::post(std::function<void(RfcommAccessoryManager&)> announce) {
    std::weak_ptr<RfcommAccessoryManager> weak = weak_from_this();
    Scheduler::current()->mainQueue().post([weak, announce = std::move(announce)] {
        if (auto self = weak.lock()) announce(*self);
    });
}

std::vector<std::shared_ptr<Accessory>> RfcommAccessoryManager::connectedAccessories() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Accessory>> out;
    for (const auto& [address, device] : devices_) out.push_back(device.accessory);
    // The map is ordered by address; connection numbers grow with each listing, so sorting by them
    // gives the order in which readers were listed.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->connectionID() < b->connectionID(); });
    return out;
}

// ---------------------------------------------------------------- sessions

std::shared_ptr<AccessorySession> RfcommAccessoryManager::openSession(const std::shared_ptr<Accessory>& accessory,
                                                                     const std::string& protocolString) {
    if (!available_ || !accessory) return nullptr;
    int channel = -1;
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(accessory->address());
        if (it == devices_.end() || it->second.accessory != accessory) return nullptr;
        // The channel is copied out so that the blocking connect below runs without mutex_, and
        // listing and refresh can go on.
        channel = channelForProtocol(it->second.records, protocolString);
    }
    if (channel <= 0) return nullptr;
    // Connected before the session is handed out: a refused link is no session.
    const int fd = source_->connect(accessory->address(), channel);
    if (fd < 0) {
        logInfo("Bluetooth classic: no RFCOMM connection to " + accessory->address());
        return nullptr;
    }
    std::weak_ptr<RfcommAccessoryManager> weak = weak_from_this();
    std::weak_ptr<Accessory> weakAccessory = accessory;
    auto socket = std::make_shared<RfcommSocket>(fd, [weak, weakAccessory] {
        auto self = weak.lock();
        auto gone = weakAccessory.lock();
        if (self && gone) self->dropped(gone);
    });
    {
        std::lock_guard lock(mutex_);
        // Looked up again because the reader may have been dropped or listed anew during the
        // connect. The weak entry lets refresh() see that the reader is in use without keeping the
        // socket alive.
        auto it = devices_.find(accessory->address());
        if (it != devices_.end() && it->second.accessory == accessory) it->second.sessions.push_back(socket);
    }
    return std::make_shared<AccessorySession>(accessory, protocolString, std::make_shared<RfcommInputStream>(socket),
                                              std::make_shared<RfcommOutputStream>(socket));
}

std::shared_ptr<AccessorySession> RfcommAccessoryManager::sessionOverSocket(const std::shared_ptr<Accessory>& accessory,
                                                                           const std::string& protocolString, int fd,
                                                                           std::function<void()> onHangUp) {
    // No entry in devices_ is touched here, so what follows a hang-up is up to onHangUp.
    auto socket = std::make_shared<RfcommSocket>(fd, std::move(onHangUp));
    return std::make_shared<AccessorySession>(accessory, protocolString, std::make_shared<RfcommInputStream>(socket),
                                              std::make_shared<RfcommOutputStream>(socket));
}

// ---------------------------------------------------------------- records

std::optional<RfcommAccessoryManager::ServiceRecord> RfcommAccessoryManager::serviceRecordFromSdpBytes(
    const Bytes& attributeList) {
    return BlueZRfcommDeviceSource::recordFromSdpBytes(attributeList);
}

std::vector<std::string> RfcommAccessoryManager::protocolStringsForRecords(const std::vector<ServiceRecord>& records) {
    std::vector<std::string> out;
    auto add = [&](const std::string& text) {
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    };
    // The serial-port records first: the link opens a session with a reader's first protocol string.
    for (const auto& r : records) {
        // A serial-port record named Reader and another record named Data give Reader, Bluetooth
        // SPP, Data, whichever of the two came first. Empty names and repeats are left out by
        // add().
        if (r.rfcommChannel <= 0 || !isSerialPort(r)) continue;
        add(r.serviceName);
        add(kSerialPortProtocolString);
    }
    for (const auto& r : records)
        if (r.rfcommChannel > 0 && !isSerialPort(r)) add(r.serviceName);
    return out;
}

int RfcommAccessoryManager::channelForProtocol(const std::vector<ServiceRecord>& records,
                                               const std::string& protocolString) {
    if (protocolString.empty()) return -1;
    int other = -1;
    for (const auto& r : records) {
        if (r.rfcommChannel <= 0) continue;
        const bool serial = isSerialPort(r);
        if (serial && (r.serviceName == protocolString || protocolString == kSerialPortProtocolString))
            return r.rfcommChannel;
        // Remembered, not returned, because a serial-port record may still follow: if Reader is on
        // channel 5 here and on channel 1 in a later serial-port record, the result is 1. Among
        // the other records the first match is kept.
        if (!serial && other < 0 && r.serviceName == protocolString) other = r.rfcommChannel;
    }
    return other;
}

}  // namespace platform
