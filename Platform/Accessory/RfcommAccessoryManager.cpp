#include "Platform/Accessory/RfcommAccessoryManager.h"

#include "Platform/Accessory/RfcommStreams.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Logging/Log.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto kRefreshInterval = std::chrono::seconds(1);
constexpr int kNameTimeoutMs = 5000;
constexpr int kMaxLinks = 16;

std::mutex& pairedMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& pairedAddresses() {
    static std::vector<std::string> addresses;
    return addresses;
}

bool parseAddress(const std::string& text, bdaddr_t& out) {
    return bachk(text.c_str()) == 0 && str2ba(text.c_str(), &out) == 0;
}

std::string addressText(const bdaddr_t& address) {
    char text[18] = {};
    ba2str(&address, text);
    return text;
}

// Frees a list of protocol descriptor lists (each a list of data elements).
void freeProtos(sdp_list_t* protos) {
    for (sdp_list_t* p = protos; p; p = p->next) sdp_list_free(static_cast<sdp_list_t*>(p->data), nullptr);
    sdp_list_free(protos, nullptr);
}

RfcommAccessoryManager::ServiceRecord readRecord(const sdp_record_t* record) {
    RfcommAccessoryManager::ServiceRecord out;
    char name[256] = {};
    if (sdp_get_service_name(record, name, sizeof name - 1) == 0) out.serviceName = name;
    sdp_list_t* classes = nullptr;
    if (sdp_get_service_classes(record, &classes) == 0) {
        for (sdp_list_t* c = classes; c; c = c->next) {
            const auto* uuid = static_cast<const uuid_t*>(c->data);
            if (uuid && uuid->type == SDP_UUID16) out.serviceClasses.push_back(uuid->value.uuid16);
        }
        sdp_list_free(classes, free);
    }
    sdp_list_t* protos = nullptr;
    if (sdp_get_access_protos(record, &protos) == 0) {
        const int channel = sdp_get_proto_port(protos, RFCOMM_UUID);
        if (channel > 0) out.rfcommChannel = channel;
        freeProtos(protos);
    }
    return out;
}

// The RFCOMM records of the device at `address`; empty when SDP fails.
std::vector<RfcommAccessoryManager::ServiceRecord> queryRecords(const bdaddr_t& address) {
    std::vector<RfcommAccessoryManager::ServiceRecord> out;
    bdaddr_t any{};
    sdp_session_t* session = sdp_connect(&any, &address, SDP_RETRY_IF_BUSY);
    if (!session) return out;
    uuid_t rfcomm;
    sdp_uuid16_create(&rfcomm, RFCOMM_UUID);
    sdp_list_t* search = sdp_list_append(nullptr, &rfcomm);
    std::uint32_t range = 0x0000FFFF;
    sdp_list_t* attributes = sdp_list_append(nullptr, &range);
    sdp_list_t* response = nullptr;
    if (sdp_service_search_attr_req(session, search, SDP_ATTR_REQ_RANGE, attributes, &response) == 0) {
        for (sdp_list_t* r = response; r; r = r->next) {
            auto* record = static_cast<sdp_record_t*>(r->data);
            auto read = readRecord(record);
            if (read.rfcommChannel > 0) out.push_back(std::move(read));
            sdp_record_free(record);
        }
        sdp_list_free(response, nullptr);
    }
    sdp_list_free(search, nullptr);
    sdp_list_free(attributes, nullptr);
    sdp_close(session);
    return out;
}

// Addresses with an open ACL link on the adapter.
std::vector<std::string> openLinks(int adapter) {
    std::vector<std::string> out;
    const int sk = ::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_HCI);
    if (sk < 0) return out;
    std::vector<std::uint8_t> storage(sizeof(hci_conn_list_req) + kMaxLinks * sizeof(hci_conn_info));
    auto* list = reinterpret_cast<hci_conn_list_req*>(storage.data());
    list->dev_id = static_cast<std::uint16_t>(adapter);
    list->conn_num = kMaxLinks;
    if (::ioctl(sk, HCIGETCONNLIST, list) == 0)
        for (int i = 0; i < list->conn_num && i < kMaxLinks; ++i)
            if (list->conn_info[i].type == ACL_LINK) out.push_back(addressText(list->conn_info[i].bdaddr));
    ::close(sk);
    return out;
}

std::string remoteName(int adapter, const bdaddr_t& address) {
    const int dd = hci_open_dev(adapter);
    if (dd < 0) return {};
    char name[249] = {};
    std::string out;
    if (hci_read_remote_name(dd, &address, sizeof name - 1, name, kNameTimeoutMs) == 0) out = name;
    hci_close_dev(dd);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- set-up

std::shared_ptr<RfcommAccessoryManager> RfcommAccessoryManager::make() {
    std::shared_ptr<RfcommAccessoryManager> manager(new RfcommAccessoryManager());
    const int probe = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (probe < 0) {
        logInfo(std::string("Bluetooth classic: unavailable, no Bluetooth in this kernel (") + std::strerror(errno) +
                ")");
        return manager;
    }
    ::close(probe);
    manager->adapter_ = hci_get_route(nullptr);
    if (manager->adapter_ < 0) {
        logInfo("Bluetooth classic: unavailable, no Bluetooth adapter");
        return manager;
    }
    manager->available_ = true;
    manager->queue_ = Scheduler::current()->makeSerialQueue("RfcommAccessoryManager");
    std::weak_ptr<RfcommAccessoryManager> weak = manager;
    manager->refresher_ = manager->queue_->postRepeating(kRefreshInterval, [weak] {
        if (auto self = weak.lock()) self->refresh();
    });
    manager->queue_->post([weak] {
        if (auto self = weak.lock()) self->refresh();
    });
    return manager;
}

RfcommAccessoryManager::~RfcommAccessoryManager() { refresher_.cancel(); }

void RfcommAccessoryManager::setPairedReaderAddresses(std::vector<std::string> addresses) {
    std::vector<std::string> valid;
    for (auto& a : addresses) {
        bdaddr_t parsed;
        if (parseAddress(a, parsed)) valid.push_back(addressText(parsed));
    }
    std::lock_guard lock(pairedMutex());
    pairedAddresses() = std::move(valid);
}

// ---------------------------------------------------------------- the cache

void RfcommAccessoryManager::refresh() {
    std::vector<std::string> links = openLinks(adapter_);
    std::vector<std::string> candidates = links;
    {
        std::lock_guard lock(pairedMutex());
        for (const auto& a : pairedAddresses())
            if (std::find(candidates.begin(), candidates.end(), a) == candidates.end()) candidates.push_back(a);
    }
    // Listed devices whose link is gone are gone.
    std::vector<std::string> gone;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [address, device] : devices_)
            if (std::find(links.begin(), links.end(), address) == links.end()) gone.push_back(address);
    }
    for (const auto& address : gone) deviceGone(address);
    for (const auto& address : candidates) {
        {
            std::lock_guard lock(mutex_);
            if (devices_.count(address)) continue;
        }
        bdaddr_t parsed;
        if (!parseAddress(address, parsed)) continue;
        auto records = queryRecords(parsed);
        if (records.empty()) continue;
        auto accessory = std::make_shared<Accessory>(remoteName(adapter_, parsed), protocolStringsForRecords(records),
                                                     0, address);
        {
            std::lock_guard lock(mutex_);
            accessory = std::make_shared<Accessory>(accessory->name(), accessory->protocolStrings(),
                                                    nextConnectionID_++, address);
            devices_[address] = Device{accessory, std::move(records)};
        }
        std::weak_ptr<RfcommAccessoryManager> weak = weak_from_this();
        Scheduler::current()->mainQueue().post([weak, accessory] {
            if (auto self = weak.lock()) self->announceConnect(accessory);
        });
    }
}

void RfcommAccessoryManager::deviceGone(const std::string& address) {
    std::shared_ptr<Accessory> accessory;
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(address);
        if (it == devices_.end()) return;
        accessory = it->second.accessory;
        devices_.erase(it);
    }
    std::weak_ptr<RfcommAccessoryManager> weak = weak_from_this();
    Scheduler::current()->mainQueue().post([weak, accessory] {
        if (auto self = weak.lock()) self->announceDisconnect(accessory);
    });
}

std::vector<std::shared_ptr<Accessory>> RfcommAccessoryManager::connectedAccessories() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Accessory>> out;
    for (const auto& [address, device] : devices_) out.push_back(device.accessory);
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
        channel = channelForProtocol(it->second.records, protocolString);
    }
    bdaddr_t address;
    if (channel <= 0 || !parseAddress(accessory->address(), address)) return nullptr;
    const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0) return nullptr;
    sockaddr_rc target{};
    target.rc_family = AF_BLUETOOTH;
    target.rc_bdaddr = address;
    target.rc_channel = static_cast<std::uint8_t>(channel);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0 && errno != EINPROGRESS) {
        ::close(fd);
        return nullptr;
    }
    std::weak_ptr<RfcommAccessoryManager> weak = weak_from_this();
    const std::string key = accessory->address();
    return sessionOverSocket(accessory, protocolString, fd, [weak, key] {
        if (auto self = weak.lock()) self->deviceGone(key);
    });
}

std::shared_ptr<AccessorySession> RfcommAccessoryManager::sessionOverSocket(const std::shared_ptr<Accessory>& accessory,
                                                                           const std::string& protocolString, int fd,
                                                                           std::function<void()> onHangUp) {
    auto socket = std::make_shared<RfcommSocket>(fd, std::move(onHangUp));
    return std::make_shared<AccessorySession>(accessory, protocolString, std::make_shared<RfcommInputStream>(socket),
                                              std::make_shared<RfcommOutputStream>(socket));
}

// ---------------------------------------------------------------- records

std::optional<RfcommAccessoryManager::ServiceRecord> RfcommAccessoryManager::serviceRecordFromSdpBytes(
    const Bytes& attributeList) {
    if (attributeList.size() < 2 || attributeList.size() > 0xFFFF) return std::nullopt;
    // The outer sequence must fit the bytes given before the library reads it.
    const std::uint8_t type = attributeList[0];
    std::size_t header = 0;
    std::size_t length = 0;
    if (type == SDP_SEQ8) {
        header = 2;
        length = attributeList[1];
    } else if (type == SDP_SEQ16 && attributeList.size() >= 3) {
        header = 3;
        length = static_cast<std::size_t>(attributeList[1]) << 8 | attributeList[2];
    } else {
        return std::nullopt;
    }
    if (header + length > attributeList.size()) return std::nullopt;
    int scanned = 0;
    sdp_record_t* record = sdp_extract_pdu(attributeList.data(), static_cast<int>(header + length), &scanned);
    if (!record) return std::nullopt;
    if (scanned <= 0 || static_cast<std::size_t>(scanned) > header + length) {
        sdp_record_free(record);
        return std::nullopt;
    }
    ServiceRecord out = readRecord(record);
    sdp_record_free(record);
    return out;
}

std::vector<std::string> RfcommAccessoryManager::protocolStringsForRecords(const std::vector<ServiceRecord>& records) {
    std::vector<std::string> out;
    auto add = [&](const std::string& text) {
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    };
    for (const auto& r : records) {
        if (r.rfcommChannel <= 0) continue;
        add(r.serviceName);
        if (std::find(r.serviceClasses.begin(), r.serviceClasses.end(), kSerialPortClass) != r.serviceClasses.end())
            add(kSerialPortProtocolString);
    }
    return out;
}

int RfcommAccessoryManager::channelForProtocol(const std::vector<ServiceRecord>& records,
                                               const std::string& protocolString) {
    for (const auto& r : records) {
        if (r.rfcommChannel <= 0) continue;
        if (!protocolString.empty() && r.serviceName == protocolString) return r.rfcommChannel;
    }
    if (protocolString == kSerialPortProtocolString)
        for (const auto& r : records)
            if (r.rfcommChannel > 0 && std::find(r.serviceClasses.begin(), r.serviceClasses.end(), kSerialPortClass) !=
                                           r.serviceClasses.end())
                return r.rfcommChannel;
    return -1;
}

}  // namespace platform
