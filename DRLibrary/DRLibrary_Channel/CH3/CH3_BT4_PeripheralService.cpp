/*
 * Drives one connected reader over Bluetooth LE: it finds the reader's service and
 * characteristics, switches on notifications, writes outgoing bytes and hands incoming ones to the
 * controller. The order is initWithPeripheral, startDiscoverServices, then the two discovery
 * events, which fill in the characteristics that sending depends on; until one of the send
 * characteristics is stored, a send returns without writing. The mutex guards the peripheral, the
 * discovered objects, the project code and the write count. Methods copy what they need under it
 * and release it before calling the peripheral or the controller.
 */
#include "DRLibrary/DRLibrary_Channel/CH3/CH3_BT4_PeripheralService.h"

#include "Platform/Dispatch/Scheduler.h"

#include <atomic>
#include <vector>

namespace trovix {

using platform::BluetoothUUID;
using platform::Bytes;

namespace {

// Process-wide settings shared by all service objects, so they are atomics instead of fields under
// the per-object mutex.
std::atomic<int> gWriteResponseMode{0};
std::atomic<double> gWriteWithoutResponseDelayInterval{0.0};

// Takes the constants in either form: 32 plain digits get their hyphens first, other lengths go to
// BluetoothUUID as they are.
BluetoothUUID uuidFromText(const char* text) {
    return BluetoothUUID(CH3_BT4_PeripheralService::Convert128bitUUID2PunctuatedByHyphens(text));
}

// Project codes whose writes without response are cut into blocks and may be delayed; for other
// codes sendBTv4DataWithDict hands over the whole buffer in one write.
bool usesPacedWrites(int code) { return code == 2 || code == 7 || code == 13; }

}  // namespace

// The three characteristic UUIDs are built once here, and the event handlers then read them
// without the lock.
CH3_BT4_PeripheralService::CH3_BT4_PeripheralService(std::shared_ptr<platform::BluetoothPeripheral> peripheral,
                                                     std::weak_ptr<PeripheralDelegate> controller)
    : servicePeripheral_(std::move(peripheral)),
      objCBUUID_SendData_(uuidFromText(kCH3_CharacteristicUUID_SendData)),
      objCBUUID_SendDataWithoutResponse_(uuidFromText(kCH3_CharacteristicUUID_SendDataWithoutResponse)),
      objCBUUID_ReceiveData_(uuidFromText(kCH3_CharacteristicUUID_ReceiveData)),
      peripheralDelegate_(std::move(controller)) {}

// Creation goes through this factory because the peripheral's delegate must be a shared object,
// which does not exist yet inside the constructor. A null peripheral is accepted: the service is
// returned, but its sends and discovery do nothing.
std::shared_ptr<CH3_BT4_PeripheralService> CH3_BT4_PeripheralService::initWithPeripheral(
    std::shared_ptr<platform::BluetoothPeripheral> peripheral, std::weak_ptr<PeripheralDelegate> controller) {
    std::shared_ptr<CH3_BT4_PeripheralService> service(
        new CH3_BT4_PeripheralService(std::move(peripheral), std::move(controller)));
    if (service->servicePeripheral_) service->servicePeripheral_->setDelegate(service);
    return service;
}

// The peripheral's delegate pointer is weak, so it simply stops reaching
// this object; nothing else holds it for us.
CH3_BT4_PeripheralService::~CH3_BT4_PeripheralService() = default;

std::string CH3_BT4_PeripheralService::Convert128bitUUID2PunctuatedByHyphens(const std::string& text) {
    // Only a 32-character text is split, into groups of 8, 4, 4, 4 and 12, giving 36 characters
    // with the hyphens. The digits themselves are not checked.
    if (text.size() != 32) return text;
    return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" + text.substr(16, 4) + "-" +
           text.substr(20, 12);
}

void CH3_BT4_PeripheralService::setWriteResponseMode(int mode) { gWriteResponseMode = mode; }
int CH3_BT4_PeripheralService::writeResponseMode() { return gWriteResponseMode; }
void CH3_BT4_PeripheralService::setWriteWithoutResponseDelayInterval(double seconds) {
    gWriteWithoutResponseDelayInterval = seconds;
}
double CH3_BT4_PeripheralService::writeWithoutResponseDelayInterval() { return gWriteWithoutResponseDelayInterval; }

// Maps the task name to its method for delayed posts. sendBTv4DataWithDict posts under the same
// text, so the two strings must change together.
const platform::NamedTaskTable<CH3_BT4_PeripheralService>& CH3_BT4_PeripheralService::namedTasks() {
    static const platform::NamedTaskTable<CH3_BT4_PeripheralService> table{
        {"writeValueWithDelay:", &CH3_BT4_PeripheralService::writeValueWithDelay},
    };
    return table;
}

// Returns a copy of the pointer, so a caller can keep using the peripheral after the lock is gone,
// even if reset() runs meanwhile.
std::shared_ptr<platform::BluetoothPeripheral> CH3_BT4_PeripheralService::peripheral() const {
    std::lock_guard lock(mutex_);
    return servicePeripheral_;
}

int CH3_BT4_PeripheralService::objDRProjectCode() const {
    std::lock_guard lock(mutex_);
    return objDRProjectCode_;
}

void CH3_BT4_PeripheralService::setObjDRProjectCode(int code) {
    std::lock_guard lock(mutex_);
    objDRProjectCode_ = code;
}

int CH3_BT4_PeripheralService::didWriteValueCompletedCount() const {
    std::lock_guard lock(mutex_);
    return didWriteValueCompletedCount_;
}

void CH3_BT4_PeripheralService::setDidWriteValueCompletedCount(int count) {
    std::lock_guard lock(mutex_);
    didWriteValueCompletedCount_ = count;
}

bool CH3_BT4_PeripheralService::isMine(const std::shared_ptr<platform::BluetoothPeripheral>& peripheral) const {
    std::lock_guard lock(mutex_);
    // Compares object identity, not identifiers. The null test matters after reset(): without it a
    // null argument would equal the emptied field and count as ours.
    return peripheral && peripheral == servicePeripheral_;
}

// Detaches the service from its peripheral. Afterwards sends return early, delayed blocks still
// queued write nothing, and the events that check isMine are ignored.
void CH3_BT4_PeripheralService::reset() {
    std::shared_ptr<platform::BluetoothPeripheral> dropped;  // goes after the lock
    std::lock_guard lock(mutex_);
    dropped.swap(servicePeripheral_);
}

// Asks for the one reader service only; the answer arrives in peripheralDidDiscoverServices.
void CH3_BT4_PeripheralService::startDiscoverServices() {
    auto p = peripheral();
    if (p) p->discoverServices({uuidFromText(kCH3_ServiceUUID_ZodeRer)});
}

// Sends with the defaults of the dictionary form: with response where possible, 18-byte blocks, no
// delay.
void CH3_BT4_PeripheralService::sendBTv4Data(const Bytes& data) {
    platform::Dictionary dict;
    dict.set("data", data);
    sendBTv4DataWithDict(dict);
}

void CH3_BT4_PeripheralService::sendBTv4DataWithDict(const platform::Dictionary& dict) {
    // What the write needs is read under the lock; the writes and posts go
    // out after it.
    std::shared_ptr<platform::BluetoothPeripheral> peripheral;
    std::shared_ptr<platform::BluetoothCharacteristic> sendData;
    std::shared_ptr<platform::BluetoothCharacteristic> sendDataWithoutResponse;
    int projectCode = 0;
    {
        std::lock_guard lock(mutex_);
        peripheral = servicePeripheral_;
        sendData = objCBCharacteristic_SendData_;
        sendDataWithoutResponse = objCBCharacteristic_SendDataWithoutResponse_;
        projectCode = objDRProjectCode_;
    }
    const Bytes data = dict.bytes("data").valueOr({});
    // A reader that offers only "FFA3" and "FFA1" is reported up (the link
    // accepts the send-without-response pair), so it is written to on "FFA3".
    if ((!sendData && !sendDataWithoutResponse) || !peripheral ||
        peripheral->state() != platform::BluetoothPeripheralState::Connected || data.empty())
        return;

    const bool isWithResponse = dict.boolean("isWithResponse").valueOr(true);
    const auto blockSize = static_cast<long long>(dict.number("BT4ChannelBlockSize").valueOr(18));
    const double writeValueDelay = dict.number("writeValueDelay").valueOr(0.0);
    // "isLogSendBlockData" is read by the original senders and changes nothing.

    std::vector<Bytes> chunks;
    // Guards the loop below, whose step would be zero for a block size of 0 and never end. With 40
    // bytes and a block size of 18 the blocks are 18, 18 and 4 bytes.
    if (blockSize > 0) {
        const auto size = static_cast<std::size_t>(blockSize);
        for (std::size_t at = 0; at < data.size(); at += size)
            chunks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + size)));
    }

    // A missing characteristic overrides the requested mode: with only one of the two present,
    // that one is used whatever "isWithResponse" says. Past this branch sendDataWithoutResponse
    // cannot be null, since the check above required at least one of them.
    if (sendData && (isWithResponse || !sendDataWithoutResponse)) {
        // Queued back to back; confirmations are not awaited.
        for (const auto& chunk : chunks)
            peripheral->writeValue(chunk, sendData, platform::BluetoothWriteType::WithResponse);
        return;
    }
    if (!usesPacedWrites(projectCode)) {
        peripheral->writeValue(data, sendDataWithoutResponse, platform::BluetoothWriteType::WithoutResponse);
        return;
    }
    if (writeValueDelay > 0) {
        // Chunk k (from 1) goes k x delay after this call, on the sending
        // thread's queue (the first also waits one delay).
        auto scheduler = platform::Scheduler::current();
        // A thread without a queue of its own falls back to the main queue. For three blocks and a
        // delay of 0.05 the posts fall due after 0.05, 0.10 and 0.15 seconds, which keeps the
        // blocks in order.
        auto queue = scheduler->currentQueue();
        platform::TaskQueue& target = queue ? *queue : scheduler->mainQueue();
        std::weak_ptr<CH3_BT4_PeripheralService> self = weak_from_this();
        for (std::size_t k = 0; k < chunks.size(); ++k)
            target.postNamedAfter(platform::durationFromSeconds(writeValueDelay * static_cast<double>(k + 1)), self,
                                  "writeValueWithDelay:", platform::Value(chunks[k]));
        return;
    }
    for (const auto& chunk : chunks)
        peripheral->writeValue(chunk, sendDataWithoutResponse, platform::BluetoothWriteType::WithoutResponse);
}

// Writes one delayed block. The peripheral and characteristic are read afresh, because either may
// have changed since the block was posted.
void CH3_BT4_PeripheralService::writeValueWithDelay(const platform::Value& data) {
    std::shared_ptr<platform::BluetoothPeripheral> peripheral;
    std::shared_ptr<platform::BluetoothCharacteristic> sendDataWithoutResponse;
    {
        std::lock_guard lock(mutex_);
        peripheral = servicePeripheral_;
        sendDataWithoutResponse = objCBCharacteristic_SendDataWithoutResponse_;
    }
    const Bytes* bytes = data.ifBytes();
    if (!bytes || !peripheral || !sendDataWithoutResponse) return;
    peripheral->writeValue(*bytes, sendDataWithoutResponse, platform::BluetoothWriteType::WithoutResponse);
}

// ---------------------------------------------------------------- peripheral events

void CH3_BT4_PeripheralService::peripheralDidDiscoverServices(
    const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
    const std::optional<platform::BluetoothError>& error) {
    if (error || !isMine(peripheral)) return;
    const auto services = peripheral->services();
    if (services.empty()) return;
    const BluetoothUUID serviceUUID = uuidFromText(kCH3_ServiceUUID_ZodeRer);
    std::shared_ptr<platform::BluetoothService> found;
    for (const auto& service : services)
        if (service->UUID() == serviceUUID) {
            found = service;
            break;
        }
    {
        // Stored before characteristics are requested, because the next event is accepted only for
        // this exact service object. A search without a match stores null, which also shuts out
        // answers for an earlier service.
        std::lock_guard lock(mutex_);
        objCBService_ZodeRer_ = found;
    }
    // Without "FFA0" nothing more happens; the controller's characteristic
    // timer reports it.
    if (found)
        peripheral->discoverCharacteristics(
            {objCBUUID_SendData_, objCBUUID_SendDataWithoutResponse_, objCBUUID_ReceiveData_}, found);
}

void CH3_BT4_PeripheralService::peripheralDidDiscoverCharacteristicsForService(
    const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
    const std::shared_ptr<platform::BluetoothService>& service, const std::optional<platform::BluetoothError>& error) {
    if (!isMine(peripheral) || error) return;
    {
        std::lock_guard lock(mutex_);
        if (!service || service != objCBService_ZodeRer_) return;
    }
    // Each characteristic is stored before its found call, since the controller may report the
    // link up from that call and a send could follow at once. The lock is released first, so such
    // a send can take it.
    for (const auto& characteristic : service->characteristics()) {
        const auto& uuid = characteristic->UUID();
        auto c = controller();
        if (uuid == objCBUUID_SendData_) {
            {
                std::lock_guard lock(mutex_);
                objCBCharacteristic_SendData_ = characteristic;
            }
            if (c && c->answers(PeripheralDelegate::Operation::onCharacteristicFound_SendData))
                c->onCharacteristicFound_SendData();
        } else if (uuid == objCBUUID_SendDataWithoutResponse_) {
            {
                std::lock_guard lock(mutex_);
                objCBCharacteristic_SendDataWithoutResponse_ = characteristic;
            }
            if (c && c->answers(PeripheralDelegate::Operation::onCharacteristicFound_SendDataWithoutResponse))
                c->onCharacteristicFound_SendDataWithoutResponse();
        } else if (uuid == objCBUUID_ReceiveData_) {
            {
                std::lock_guard lock(mutex_);
                objCBCharacteristic_ReceiveData_ = characteristic;
            }
            // The found call goes out before the notification request, so the
            // link may be reported up before notifications are on.
            if (c && c->answers(PeripheralDelegate::Operation::onCharacteristicFound_ReceiveData))
                c->onCharacteristicFound_ReceiveData();
            peripheral->setNotifyValue(true, characteristic);
        }
    }
}

void CH3_BT4_PeripheralService::peripheralDidUpdateValueForCharacteristic(
    const std::shared_ptr<platform::BluetoothPeripheral>& peripheral,
    const std::shared_ptr<platform::BluetoothCharacteristic>& characteristic,
    const std::optional<platform::BluetoothError>& error) {
    // Unlike the discovery events, an error object with code 0 is let through here.
    if (!isMine(peripheral) || (error && error->code != 0) || !characteristic) return;
    if (characteristic->UUID() != uuidFromText(characteristicUUID_ReceiveData_.c_str())) return;
    std::shared_ptr<platform::BluetoothCharacteristic> receive;
    {
        std::lock_guard lock(mutex_);
        receive = objCBCharacteristic_ReceiveData_;
    }
    // Stays null until discovery has stored the receive characteristic, so earlier updates are
    // dropped. The bytes come from that stored object, and the service passes itself along so the
    // controller can tell which reader they belong to.
    if (!receive) return;
    auto c = controller();
    if (c && c->answers(PeripheralDelegate::Operation::onReceivedBTv4Data))
        c->onReceivedBTv4Data(receive->value(), shared_from_this());
}

void CH3_BT4_PeripheralService::peripheralDidWriteValueForCharacteristic(
    const std::shared_ptr<platform::BluetoothPeripheral>&,
    const std::shared_ptr<platform::BluetoothCharacteristic>& characteristic,
    const std::optional<platform::BluetoothError>&) {
    // Counts confirmations per block, not per send: 40 bytes in 18-byte blocks lead to three.
    // Writes on the other characteristic are not counted.
    if (!characteristic || characteristic->UUID() != objCBUUID_SendData_) return;
    {
        std::lock_guard lock(mutex_);
        ++didWriteValueCompletedCount_;
    }
    auto c = controller();
    if (c && c->answers(PeripheralDelegate::Operation::onDidWriteValue)) c->onDidWriteValue();
}

// The event carries no reading of its own, so the value is taken from the peripheral that raised
// it.
void CH3_BT4_PeripheralService::peripheralDidUpdateRSSI(
    const std::shared_ptr<platform::BluetoothPeripheral>& peripheral, const std::optional<platform::BluetoothError>&) {
    if (!peripheral) return;
    auto c = controller();
    if (c && c->answers(PeripheralDelegate::Operation::onReceivedRSSI)) c->onReceivedRSSI(peripheral->RSSI());
}

}  // namespace trovix
