/*
 * Joins a scripted reader to a fake accessory device. Bytes the device receives go to the script,
 * and the script's transmitter sends its answers back through the device. The reader holds both.
 */
#include "Simulators/SimulatedAccessoryReader.h"

namespace simulators {

std::shared_ptr<SimulatedAccessoryReader> SimulatedAccessoryReader::make(
    const std::shared_ptr<platform::FakeAccessoryEnvironment>& environment) {
    return make(environment, Options{});
}

std::shared_ptr<SimulatedAccessoryReader> SimulatedAccessoryReader::make(
    const std::shared_ptr<platform::FakeAccessoryEnvironment>& environment, Options options) {
    std::shared_ptr<SimulatedAccessoryReader> reader(new SimulatedAccessoryReader());
    // No Bluetooth LE environment: the script's answers leave through the stream.
    reader->script_ = SimulatedReader::make(nullptr, options.script);
    reader->device_ = std::make_shared<platform::FakeAccessoryDevice>(options.name, options.protocolStrings);
    // Held weakly so the script's transmitter does not keep the device alive; output after the
    // device is gone is discarded.
    std::weak_ptr<platform::FakeAccessoryDevice> weakDevice = reader->device_;
    reader->script_->setTransmitter([weakDevice](const platform::Bytes& piece) {
        if (auto device = weakDevice.lock()) device->send(piece);
    });
    reader->device_->setPeer(reader);
    // Added last, once the transmitter and the peer are in place. With a null environment the
    // reader is still fully connected, just not added anywhere.
    if (environment) environment->addDevice(reader->device_);
    return reader;
}

// Input is reset on opening as well as on closing, so each session starts from the same state.
void SimulatedAccessoryReader::accessorySessionOpened(platform::FakeAccessoryDevice&, const std::string&) {
    script_->resetInput();
}

void SimulatedAccessoryReader::accessorySessionClosed(platform::FakeAccessoryDevice&) { script_->resetInput(); }

void SimulatedAccessoryReader::accessoryDidReceive(platform::FakeAccessoryDevice&, const platform::Bytes& data) {
    script_->receive(data, "stream");
}

}  // namespace simulators
