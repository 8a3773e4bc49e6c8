/*
 * Checks how the controller hands callback records to its delegate and how its accessors read
 * values back out. One report leaves two traces: its name in the temporary data, noted during the
 * call, and the record itself, which reaches the recording delegate through queued work. The
 * delivery tests therefore run the scheduler until idle before they look at the recorder. The
 * accessor test needs no queue and no controller object, because the getters are static and work
 * on plain records.
 */
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3TestSupport.h"

using namespace emvtest;
using namespace trovix;

namespace {

Dictionary named(const char* name) { return Dictionary{{kEmvDevice3_Wrapper_CallbackName, name}}; }

using CallbackTest = ControllerFixture;

}  // namespace

// A repeated USB-connected report is delivered once; with another record between, all arrive; other names repeat.
TEST_F(CallbackTest, Delivery_RepeatedUsbConnected_DroppedOtherwiseDelivered) {
    // Six reports go in and five come out. The second follows an equal USB report and is dropped,
    // while the fourth passes because a card result came between. The last two are equal
    // neighbours as well, yet both arrive, so the rule must not be widened to other names.
    for (const char* name : {"PS_onUsbConnected:", "PS_onUsbConnected:", "PS_onReturnCheckCardResult:",
                             "PS_onUsbConnected:", "PS_onReturnCheckCardResult:", "PS_onReturnCheckCardResult:"})
        main->TriggerCallback_onEmvDeviceGenericCallback(named(name));
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->names(),
              (std::vector<std::string>{"PS_onUsbConnected:", "PS_onReturnCheckCardResult:", "PS_onUsbConnected:",
                                        "PS_onReturnCheckCardResult:", "PS_onReturnCheckCardResult:"}));
}

// The bookkeeping is done at once; the delegate is called later, on the main queue, with the record as handed over.
TEST_F(CallbackTest, Delivery_FromWorkerQueue_BookkeepingNowDelegateOnMainQueue) {
    auto worker = scheduler->makeSerialQueue("worker");
    // The first checks run inside the worker's task, straight after the trigger returns, so they
    // see the state before the main queue has had its turn.
    worker->post([this] {
        main->TriggerCallback_onEmvDeviceGenericCallback(
            Dictionary{{kEmvDevice3_Wrapper_CallbackName, "PS_onBatteryLow:"}, {kEmvDevice3_Wrapper_EnumValue1, 34}});
        EXPECT_EQ(tempData().previousCallbackName(), "PS_onBatteryLow:");
        EXPECT_EQ(tempData().outCmdDictionary().textOr("kEmvDevice3_outCmdDictionaryKey_LastCallbackName"),
                  "PS_onBatteryLow:");
        EXPECT_TRUE(recorder->delivered.empty());
    });
    // Runs the worker's task and then the delivery which that task queued.
    scheduler->runUntilIdle();
    ASSERT_EQ(recorder->delivered.size(), 1u);
    EXPECT_TRUE(recorder->delivered[0].onMainQueue);
    EXPECT_EQ(recorder->delivered[0].record.signedInteger(kEmvDevice3_Wrapper_EnumValue1).valueOr(0), 34);
}

// An error report is one record {PS_onError:, number, message}; a delegate that does not answer gets nothing.
TEST_F(CallbackTest, TriggerCallbackOnError_RecordShape_AndSilentDelegate) {
    main->TriggerCallback_onError(59, "ErrorType_CommError: Err_URCID_1");
    scheduler->runUntilIdle();
    EXPECT_EQ(recorder->errors(), (std::vector<std::pair<long long, std::string>>{{59, "ErrorType_CommError: Err_URCID_1"}}));

    // The empty operation set makes a delegate that answers none of the optional callbacks.
    auto silent = std::make_shared<RecordingDelegate>(
        CH3_OptionalOperations<EmvDevice3_MainControllerDelegate::Operation>{});
    main->setDelegate(silent);
    main->TriggerCallback_onError(57, "ErrorType_IllegalStateException");
    scheduler->runUntilIdle();
    EXPECT_TRUE(silent->delivered.empty());
    EXPECT_EQ(tempData().previousCallbackName(), "PS_onError:");
}

// The accessors' defaults: 0 for an empty record, 4 for a missing key or a text; text only under StringData keys.
TEST(CallbackAccessors, GetDictData_MissingOrWrongType_Defaults) {
    using C = EmvDevice3_MainController;
    // EnumValue1 holds the text "63" on purpose: it looks like a number but is not stored as one,
    // so the enum getter falls back to 4 and the integer getter to 0.
    const Dictionary record{{kEmvDevice3_Wrapper_CallbackName, "PS_onError:"},
                            {kEmvDevice3_Wrapper_EnumValue1, "63"},
                            {kEmvDevice3_Wrapper_StringData1, "busy"},
                            {kEmvDevice3_Wrapper_IntValue1, 7},
                            {kEmvDevice3_Wrapper_BoolStatus1, true}};
    EXPECT_EQ(C::getDictData_EmvDevice3_GlobalEnum(Dictionary{}, kEmvDevice3_Wrapper_EnumValue1), 0);
    EXPECT_EQ(C::getDictData_EmvDevice3_GlobalEnum(record, kEmvDevice3_Wrapper_IntValue2), 4);
    EXPECT_EQ(C::getDictData_EmvDevice3_GlobalEnum(record, kEmvDevice3_Wrapper_EnumValue1), 4);
    EXPECT_EQ(C::getDictData_EmvDevice3_GlobalEnum(record, kEmvDevice3_Wrapper_IntValue1), 7);
    EXPECT_EQ(C::getDictData_StringData(record, kEmvDevice3_Wrapper_StringData1), "busy");
    // The name is present as text, but its key is not a StringData key, so the result is empty.
    EXPECT_EQ(C::getDictData_StringData(record, kEmvDevice3_Wrapper_CallbackName), "");
    EXPECT_EQ(C::getDictData_IntValue(record, kEmvDevice3_Wrapper_IntValue1), 7);
    EXPECT_EQ(C::getDictData_IntValue(record, kEmvDevice3_Wrapper_EnumValue1), 0);
    EXPECT_TRUE(C::getDictData_BoolValue(record));
    EXPECT_FALSE(C::getDictData_BoolValue(Dictionary{}));
    EXPECT_TRUE(C::getDictData_DictData(record).empty());
    EXPECT_TRUE(C::getDictData_ArrayData(record).empty());
    EXPECT_EQ(C::getDictData_NSObject(record), nullptr);
}
