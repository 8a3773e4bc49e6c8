/*
 * Answers the accessory manager's questions about Bluetooth through libbluetooth and kernel
 * sockets. probeAdapter() stores the adapter number that the paired-device, link and name queries
 * use, and these answer empty until it has found one; serviceRecords() and connect() do not use
 * it. An SDP record, whether fetched or given as bytes, goes through readRecord(), which copies
 * what it needs so that the library's memory can be freed at once. A connected socket passes to
 * the caller.
 */
#include "Platform/Accessory/BlueZRfcommDeviceSource.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kNameTimeoutMs = 5000;
constexpr int kMaxLinks = 16;

bool parseAddress(const std::string& text, bdaddr_t& out) {
    return bachk(text.c_str()) == 0 && str2ba(text.c_str(), &out) == 0;
}

std::string addressText(const bdaddr_t& address) {
    // Six two-digit bytes and five colons make 17 characters, plus the terminator.
    char text[18] = {};
    ba2str(&address, text);
    return text;
}

// Frees a list of protocol descriptor lists (each a list of data elements).
void freeProtos(sdp_list_t* protos) {
    // Just the nodes are freed: the data elements still belong to the record, and sdp_record_free
    // releases them.
    for (sdp_list_t* p = protos; p; p = p->next) sdp_list_free(static_cast<sdp_list_t*>(p->data), nullptr);
    sdp_list_free(protos, nullptr);
}

RfcommServiceRecord readRecord(const sdp_record_t* record) {
    RfcommServiceRecord out;
    char name[256] = {};
    if (sdp_get_service_name(record, name, sizeof name - 1) == 0) out.serviceName = name;
    sdp_list_t* classes = nullptr;
    if (sdp_get_service_classes(record, &classes) == 0) {
        for (sdp_list_t* c = classes; c; c = c->next) {
            const auto* uuid = static_cast<const uuid_t*>(c->data);
            // Classes given as 32-bit or 128-bit UUIDs are left out.
            if (uuid && uuid->type == SDP_UUID16) out.serviceClasses.push_back(uuid->value.uuid16);
        }
        // The library allocated the UUIDs in this list, unlike the protocol elements below, so
        // they are freed with the nodes.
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

}  // namespace

std::optional<RfcommServiceRecord> BlueZRfcommDeviceSource::recordFromSdpBytes(const Bytes& attributeList) {
    if (attributeList.size() < 2 || attributeList.size() > 0xFFFF) return std::nullopt;
    // The outer sequence must fit the bytes given before the library reads it.
    const std::uint8_t type = attributeList[0];
    std::size_t header = 0;
    std::size_t length = 0;
    // The length field counts what follows the header. With an 8-bit length of 5, header + length
    // is 2 + 5 = 7, so seven bytes must be there; 16-bit length bytes 01 2C give 300, so 303.
    // Bytes past that end are ignored.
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
    RfcommServiceRecord out = readRecord(record);
    sdp_record_free(record);
    return out;
}

bool BlueZRfcommDeviceSource::kernelHasBluetooth(std::string* why) {
    const int probe = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (probe < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    ::close(probe);
    return true;
}

bool BlueZRfcommDeviceSource::probeAdapter() {
    adapter_ = hci_get_route(nullptr);
    return adapter_ >= 0;
}

std::vector<RfcommPairedDevice> BlueZRfcommDeviceSource::pairedDevices() {
    // One copy, so that the check and the path use the same number even if a probe changes it
    // meanwhile.
    const int adapter = adapter_;
    if (adapter < 0) return {};
    return paired_.read("/org/bluez/hci" + std::to_string(adapter));
}

std::vector<std::string> BlueZRfcommDeviceSource::openLinks() {
    std::vector<std::string> out;
    const int adapter = adapter_;
    if (adapter < 0) return out;
    const int sk = ::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_HCI);
    if (sk < 0) return out;
    std::vector<std::uint8_t> storage(sizeof(hci_conn_list_req) + kMaxLinks * sizeof(hci_conn_info));
    auto* list = reinterpret_cast<hci_conn_list_req*>(storage.data());
    list->dev_id = static_cast<std::uint16_t>(adapter);
    // Goes in as the room available and comes back as the number of links filled in.
    list->conn_num = kMaxLinks;
    // Audio (SCO) and low-energy links have other types and are skipped.
    if (::ioctl(sk, HCIGETCONNLIST, list) == 0)
        for (int i = 0; i < list->conn_num && i < kMaxLinks; ++i)
            if (list->conn_info[i].type == ACL_LINK) out.push_back(addressText(list->conn_info[i].bdaddr));
    ::close(sk);
    return out;
}

// Nothing means the query failed; an empty list means the device answered but offers no RFCOMM
// service with a channel.
std::optional<std::vector<RfcommServiceRecord>> BlueZRfcommDeviceSource::serviceRecords(const std::string& text) {
    bdaddr_t address;
    if (!parseAddress(text, address)) return std::nullopt;
    bdaddr_t any{};
    sdp_session_t* session = sdp_connect(&any, &address, SDP_RETRY_IF_BUSY);
    if (!session) return std::nullopt;
    uuid_t rfcomm;
    sdp_uuid16_create(&rfcomm, RFCOMM_UUID);
    // The two request lists point at locals, so later just their nodes are freed.
    sdp_list_t* search = sdp_list_append(nullptr, &rfcomm);
    // First attribute ID in the high 16 bits, last in the low: 0x0000 to 0xFFFF asks for all of
    // them.
    std::uint32_t range = 0x0000FFFF;
    sdp_list_t* attributes = sdp_list_append(nullptr, &range);
    sdp_list_t* response = nullptr;
    std::optional<std::vector<RfcommServiceRecord>> out;
    if (sdp_service_search_attr_req(session, search, SDP_ATTR_REQ_RANGE, attributes, &response) == 0) {
        out.emplace();
        for (sdp_list_t* r = response; r; r = r->next) {
            auto* record = static_cast<sdp_record_t*>(r->data);
            auto read = readRecord(record);
            if (read.rfcommChannel > 0) out->push_back(std::move(read));
            sdp_record_free(record);
        }
        sdp_list_free(response, nullptr);
    }
    sdp_list_free(search, nullptr);
    sdp_list_free(attributes, nullptr);
    sdp_close(session);
    return out;
}

std::string BlueZRfcommDeviceSource::remoteName(const std::string& text) {
    bdaddr_t address;
    const int adapter = adapter_;
    if (adapter < 0 || !parseAddress(text, address)) return {};
    const int dd = hci_open_dev(adapter);
    if (dd < 0) return {};
    // Room for the longest Bluetooth name, 248 bytes, and a terminator that the call cannot
    // overwrite.
    char name[249] = {};
    std::string out;
    if (hci_read_remote_name(dd, &address, sizeof name - 1, name, kNameTimeoutMs) == 0) out = name;
    hci_close_dev(dd);
    return out;
}

int BlueZRfcommDeviceSource::connect(const std::string& text, int channel) {
    bdaddr_t address;
    // RFCOMM channels run from 1 to 30, so 0 and 31 fail before a socket is made.
    if (channel <= 0 || channel > 30 || !parseAddress(text, address)) return -1;
    const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0) return -1;
    sockaddr_rc target{};
    target.rc_family = AF_BLUETOOTH;
    target.rc_bdaddr = address;
    target.rc_channel = static_cast<std::uint8_t>(channel);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) return fd;
    if (errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    // The session is only handed out once the link is up: a refused or timed-out
    // connect must answer "no session" now, not end a session later.
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, static_cast<int>(kConnectTimeout.count()));
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    // A failed connect also wakes poll, so SO_ERROR decides: a refusal gives ready 1 and error
    // ECONNREFUSED, hence -1. A timeout gives ready 0.
    if (ready <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor, which is still non-blocking.
    return fd;
}

}  // namespace platform
