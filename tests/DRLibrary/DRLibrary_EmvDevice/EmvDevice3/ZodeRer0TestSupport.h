// The fixture of the ZodeRer0 host command and receive path tests: the legacy
// fixture with the ZodeRer controller bound over the test Bluetooth classic
// link, a recorder that also takes the session, battery, link and amount
// reports (with whether they came on the main queue), and the legacy frames
// the host wrote.
#pragma once

#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/OldProtocolTestSupport.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_LegacyControllers.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_TagDecodeUtility.h"
#include "Simulators/SimulatedZodeRerReader.h"

namespace oldtest {

using simulators::SimulatedReaderCodec;
using simulators::SimulatedZodeRerReader;

// Returns a reference to the process-wide instance, so what a test writes through it stays there
// for later users; storing the result in a plain auto would make a copy instead.
inline trovix::EmvDevice3_ZROldProtocl_CmdTempData& zrData() {
    return trovix::EmvDevice3_ZROldProtocl_CmdTempData::sharedInstance();
}

// Adds the ZodeRer reports that the base recorder does not take. Everything still goes through the
// base's add(), so reports of both classes share one list in arrival order. With no constructor of
// its own, it gets the base's defaults, where both controllers are told that all optional
// operations are answered.
class ZodeRerRecorder : public RecordingOldDelegate {
public:
    // Filled beside the "error" lines of calls but not emptied by take(); after a bare take() the
    // two no longer start at the same report.
    std::vector<bool> errorOnMain;  // per error report
    void onZodeRer0Error(int e, const std::optional<std::string>& m) override {
        // Compares the addresses of the queue objects, so the entry is true only when the report
        // runs on the scheduler's own main queue.
        errorOnMain.push_back(platform::Scheduler::current()->currentQueue().get() ==
                              &platform::Scheduler::current()->mainQueue());
        RecordingOldDelegate::onZodeRer0Error(e, m);
    }
    void onZodeRer0SessionError(const std::optional<Dictionary>& d) override {
        // An absent dictionary is read as an empty one, so the code in the line becomes -1 instead
        // of the report being lost.
        const Dictionary e = d.value_or(Dictionary{});
        add("sessionError " + std::to_string(e.signedInteger(trovix::kEmvDevice3_Wrapper_EnumValue1).valueOr(-1)) + " " +
            e.textOr(trovix::kEmvDevice3_Wrapper_StringData1));
    }
    void onZodeRer0SessionInitialized() override { add("sessionInitialized"); }
    void onZodeRer0BatteryLow(int s) override { add("batteryLow " + std::to_string(s)); }
    void onZodeRer0RequestConfirmAmount() override { add("requestConfirmAmount"); }

    // The decoders' reports.
    static std::string yes(bool b) { return b ? "YES" : "NO"; }
    void onZodeRer0ReturnCheckCardResult(int r, const std::optional<Dictionary>& d) override {
        // The suffix tells a result with a dictionary from one without: result 2 gives
        // "checkCardResult 2 card" or just "checkCardResult 2". Only the first kind adds to
        // dictionaries, so count the " card" lines when indexing it.
        add("checkCardResult " + std::to_string(r) + (d ? " card" : ""));
        if (d) dictionaries.push_back(*d);
    }
    void onZodeRer0RequestSelectApplication(const std::optional<platform::Array>& list) override {
        // Entries are joined by spaces, so texts A and B give "applications A B". An entry that is
        // not text shows as "?", while an absent list and an empty one both give the bare word.
        std::string line = "applications";
        for (const auto& v : list.value_or(platform::Array{})) line += " " + (v.ifText() ? *v.ifText() : std::string("?"));
        add(line);
    }
    void onZodeRer0RequestSetAmount() override { add("requestSetAmount"); }
    void onZodeRer0ReturnAmount(const std::optional<Dictionary>& d) override {
        add("amount");
        // Pushed even when the report has no dictionary, which keeps one entry for each "amount"
        // line.
        dictionaries.push_back(d.value_or(Dictionary{}));
    }
    void onZodeRer0ReturnAmountConfirmResult(bool ok) override { add("amountConfirm " + yes(ok)); }
    void onZodeRer0WaitingForCard(int mode) override { add("waitingForCard " + std::to_string(mode)); }
    void onZodeRer0RequestPinEntry() override { add("requestPinEntry"); }
    void onZodeRer0ReturnPinEntryResult(int r, const std::optional<std::string>& e, const std::optional<std::string>& k) override {
        // The quotes keep an empty text ('') apart from an absent one ('?').
        add("pinResult " + std::to_string(r) + " '" + e.value_or("?") + "' '" + k.value_or("?") + "'");
    }
    // The text goes into the line itself, not into texts as the base does for verifyID.
    void onZodeRer0RequestOnlineProcess(const std::optional<std::string>& t) override { add("onlineProcess " + t.value_or("?")); }
    void onZodeRer0ReturnReversalData(const std::optional<std::string>& t) override { add("reversal " + t.value_or("?")); }
    void onZodeRer0ReturnBatchData(const std::optional<std::string>& t) override { add("batch " + t.value_or("?")); }
    void onZodeRer0RequestFinalConfirm() override { add("finalConfirm"); }
    void onZodeRer0RequestTerminalTime() override { add("terminalTime"); }
    void onZodeRer0RequestCheckServerConnectivity() override { add("connectivity"); }
    void onZodeRer0RequestClearDisplay() override { add("clearDisplay"); }
    void onZodeRer0RequestDisplayText(int t) override { add("displayText " + std::to_string(t)); }
    void onZodeRer0ReturnEmvCardDataResult(const std::optional<std::string>& t) override { add("emvCardData '" + t.value_or("?") + "'"); }
    void onZodeRer0ReturnPowerOnIccResult(bool ok, const std::optional<std::string>& k, const std::optional<std::string>& a,
                                          int n) override {
        add("powerOn " + yes(ok) + " " + k.value_or("?") + " " + a.value_or("?") + " " + std::to_string(n));
    }
    void onZodeRer0ReturnPowerOffIccResult(bool ok) override { add("powerOff " + yes(ok)); }
    void onZodeRer0ReturnApduResult(bool ok, const std::optional<std::string>& a, int n) override {
        add("apdu " + yes(ok) + " '" + a.value_or("?") + "' " + std::to_string(n));
    }
    void onZodeRer0ReturnApduResultWithPkcs7Padding(bool ok, const std::optional<std::string>& a) override {
        add("apduPkcs7 " + yes(ok) + " '" + a.value_or("?") + "'");
    }
    void onZodeRer0ReturnKeyExchangeResult(const std::optional<Dictionary>& d) override { keyRecord("keyExchange", d); }
    void onZodeRer0ReturnInjectSessionKeyResult(const std::optional<Dictionary>& d) override { keyRecord("sessionKey", d); }
    // Shared by both key reports, whose status sits at the top level and whose texts sit in a
    // nested dictionary. A missing level is read as empty, so a report without a dictionary gives
    // NO instead of failing.
    void keyRecord(const std::string& what, const std::optional<Dictionary>& d) {
        const Dictionary r = d.value_or(Dictionary{});
        const Dictionary data = r.dictionary(trovix::kEmvDevice3_Wrapper_DictData).valueOr(Dictionary{});
        add(what + " " + yes(r.boolean(trovix::kEmvDevice3_Wrapper_BoolStatus1).valueOr(false)) + " '" +
            data.textOr("data") + "' '" + data.textOr("errorMessage") + "'");
    }
    void onZodeRer0ReturnOtaResult(const std::optional<Bytes>& b) override {
        // Absent and empty bytes give the same line, "ota " with nothing after it.
        add("ota " + platform::hexFromBytes(b.value_or(Bytes{})));
    }
    void onZodeRer0ReturnCAPKList(const std::optional<platform::Array>& a) override {
        // Only the number of entries is kept; an absent list counts as 0.
        add("capkList " + std::to_string(a.value_or(platform::Array{}).size()));
    }
    void onZodeRer0ReturnCAPKDetail(const platform::ObjectRef& o) override { add(std::string("capkDetail ") + (o ? "object" : "none")); }
    void onZodeRer0ReturnCAPKLocation(const std::optional<std::string>& t) override { add("capkLocation '" + t.value_or("?") + "'"); }
    void onZodeRer0ReturnUpdateCAPKResult(bool ok) override { add("updateCapk " + yes(ok)); }
    void onZodeRer0ReturnEmvReportList(const std::optional<Dictionary>&) override { add("emvReportList"); }
    void onZodeRer0ReturnEmvReport(const std::optional<std::string>& t) override { add("emvReport " + t.value_or("?")); }
    void onZodeRer0ReturnReadTerminalSettingResult(int s, const std::optional<std::string>& v) override {
        add("readSetting " + std::to_string(s) + " '" + v.value_or("?") + "'");
    }
    void onZodeRer0ReturnUpdateTerminalSettingResult(int s) override { add("updateSetting " + std::to_string(s)); }
    void onZodeRer0RequestPrintData(int n, bool reprint) override { add("printData " + std::to_string(n) + " " + yes(reprint)); }
    void onZodeRer0ReturnPrintResult(int r) override { add("printResult " + std::to_string(r)); }
    void onZodeRer0PrintDataEnd() override { add("printEnd"); }
};

class ZodeRer0Fixture : public OldProtocolFixture {
protected:
    void SetUp() override {
        // The base creates a plain recorder, so the replacement has to follow it. It also has to
        // come before bindZodeRer(), which hands whatever recorder then holds to the controller as
        // its delegate.
        OldProtocolFixture::SetUp();
        zrRecorder = std::make_shared<ZodeRerRecorder>();
        recorder = zrRecorder;
    }
    // The legacy frames written to the Bluetooth classic link since the last
    // clear, put back together from the link's blocks.
    std::vector<SimulatedReaderCodec::C05> written() const {
        // Joined first because a frame may be spread over several writes, or one write may hold
        // the end of one frame and the start of the next.
        Bytes stream;
        for (const auto& w : accessory->writes) stream.insert(stream.end(), w.data.begin(), w.data.end());
        std::vector<SimulatedReaderCodec::C05> out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < stream.size(); ++i) {
            if (stream[i] == 0xAA && i == start) continue;
            // 0xCC marks the next byte as data. In AA 01 CC BB 02 BB the first BB is skipped and
            // the last one ends the frame; without the skip the frame would be cut after four
            // bytes.
            if (stream[i] == 0xCC) {
                ++i;  // the escaped byte
                continue;
            }
            if (stream[i] != 0xBB) continue;
            // The end of the range is exclusive, so i + 1 keeps the closing 0xBB in the piece.
            // Bytes after the last 0xBB never form a piece and are not returned.
            const Bytes one(stream.begin() + static_cast<std::ptrdiff_t>(start),
                            stream.begin() + static_cast<std::ptrdiff_t>(i + 1));
            // A piece that cannot be unstuffed or parsed is left out silently, so it shows up only
            // as a shorter list.
            if (auto raw = SimulatedReaderCodec::unstuff(one))
                if (auto f = SimulatedReaderCodec::parseC05(*raw)) out.push_back(*f);
            // Moves on whether or not the piece parsed, so a bad piece does not spoil the next
            // one.
            start = i + 1;
        }
        return out;
    }
    // The written frames other than acknowledgements, as "ID:data" hex.
    std::vector<std::string> commands() const {
        // Parsed afresh from the link's writes on each call. ID 0x10 with data 01 02 gives
        // "10:0102".
        std::vector<std::string> out;
        for (const auto& f : written())
            if (f.cmdID != 0xF1) out.push_back(platform::hexFromBytes(Bytes{f.cmdID}) + ":" + platform::hexFromBytes(f.data));
        return out;
    }
    // The counterpart of commands(): just the data of the 0xF1 frames. The order between
    // acknowledgements and commands is visible only in written().
    std::vector<std::string> acks() const {
        std::vector<std::string> out;
        for (const auto& f : written())
            if (f.cmdID == 0xF1) out.push_back(platform::hexFromBytes(f.data));
        return out;
    }
    // Ends the exchange and forgets what was written and reported.
    void clear() {
        // The reset comes first and time then moves on 1 ms, so that writes or reports falling due
        // from it arrive before the lists are emptied and not in the test's next check.
        zr->ResetTimerAndResetTempData();
        scheduler->runFor(1ms);
        accessory->writes.clear();
        // Empties calls and times only; dictionaries and texts keep their entries, so their
        // indexes run on from the start of the test.
        recorder->take();
        zrRecorder->errorOnMain.clear();
        zr->takeDecodedFrames();
    }
    // A request as the protocol controller forwards it.
    void perform(const std::string& operation, const Value& input = Value()) {
        // Goes through the shared dispatcher by operation name instead of calling zr directly.
        // Operations without input get an empty Value.
        trovix::EmvDevice3_OldProtocl_LegacyControllers::sharedInstance()->perform(3, operation, input);
    }
    // A frame from the reader as the channel hands it over.
    void receive(int cmdID, const Bytes& payload, int status = 0) {
        // Enters behind the link, so the payload is given plain, without framing or escape bytes.
        // The ID and status are narrowed to one byte: 0x100 would arrive as 0.
        zr->onDataReceivedDataCResendByte(static_cast<std::uint8_t>(cmdID), payload, static_cast<std::uint8_t>(status));
    }
    // Sets the state on the shared main controller directly, so a reply can be tested without
    // first sending a command.
    void waiting() { main->updateControllerState("test", EmvDevice3_MainController::kState_WaitingForResponse); }

    // The same object as recorder, kept under its own type because errorOnMain cannot be reached
    // through the base pointer. A test that replaces one has to replace the other, since clear()
    // uses both.
    std::shared_ptr<ZodeRerRecorder> zrRecorder;
};

}  // namespace oldtest
