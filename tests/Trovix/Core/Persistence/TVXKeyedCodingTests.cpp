#include "Platform/Logging/Fake/CapturingLogDestination.h"
#include "Platform/Logging/Log.h"
#include "Platform/Records/PropertyTable.h"
#include "Platform/Storage/KeyedArchive.h"
#include "Platform/Storage/SQLiteDatabase.h"
#include "StoreEdition/StoreEditionClasses.h"
#include "StoreEdition/TVXEditionEmvTransaction.h"
#include "StoreEdition/TVXEditionGatewayResponse.h"
#include "StoreEdition/TVXEditionReader.h"
#include "Trovix/Core/Persistence/TVXCoreTransaction.h"
#include "Trovix/Core/Persistence/TVXEncryptedArchive.h"
#include "Trovix/Core/Persistence/TVXKeyedCoding.h"
#include "Trovix/Core/Persistence/TVXSQLitePersistenceService.h"
#include "Trovix/Core/Response/TVXMeaningfulError.h"
#include "Trovix/Core/Transaction/TVXReferenceTransaction.h"
#include "Trovix/Core/Utilities/TVXUtilities.h"

#include "StoreFileTest.h"
#include "StoreFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace trovix;
using storeedition::StoreEditionClasses;
using storeedition::TVXEditionEmvTransaction;
using storeedition::TVXEditionGatewayResponse;
using storeedition::TVXEditionReader;

namespace {

// A response subclass that describes itself but is registered nowhere.
class UnregisteredResponse : public TVXGatewayResponse {
public:
    bool isApproved() const override { return true; }
    static const platform::ClassDescription& describedClass() {
        static const platform::ClassDescription table =
            platform::PropertyTable<UnregisteredResponse>("UnregisteredResponse", "HostApp",
                                                          &TVXGatewayResponse::describedClass())
                .factory([] { return std::make_shared<UnregisteredResponse>(); })
                .build();
        return table;
    }
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

// A response subclass with no description of its own (it answers its base's).
class UndescribedResponse : public TVXGatewayResponse {
public:
    bool isApproved() const override { return true; }
};

// A transaction subclass with no description of its own.
class UndescribedEmvTransaction : public TVXEmvTransaction {};

// A transaction subclass that describes itself but is registered nowhere.
class UnregisteredEmvTransaction : public TVXEmvTransaction {
public:
    static const platform::ClassDescription& describedClass() {
        static const platform::ClassDescription table =
            platform::PropertyTable<UnregisteredEmvTransaction>("UnregisteredEmvTransaction", "HostApp",
                                                                &TVXEmvTransaction::describedClass())
                .factory([] { return std::make_shared<UnregisteredEmvTransaction>(); })
                .build();
        return table;
    }
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

// A class that takes a name the SDK has registered already.
class ImpostorResponse : public TVXGatewayResponse {
public:
    static const platform::ClassDescription& describedClass() {
        static const platform::ClassDescription table =
            platform::PropertyTable<ImpostorResponse>("TVXGatewayResponse", "HostApp", nullptr)
                .factory([] { return std::make_shared<ImpostorResponse>(); })
                .build();
        return table;
    }
    const platform::ClassDescription& classDescription() const override { return describedClass(); }
};

class StoreRegistrationTest : public storefixtures::StoreFileTest {
protected:
    std::int64_t rowCount() const {
        return std::get<std::int64_t>(rawFile()->query("SELECT count(*) FROM \"Transaction\"")->rows[0][0]);
    }

    static std::shared_ptr<TVXEditionEmvTransaction> editionSale(const std::string& internalID) {
        auto t = std::make_shared<TVXEditionEmvTransaction>(TVXTransactionType::SALE);
        t->setInternalID(internalID);
        t->setSubtotal(TVXAmount::amountWithString("20.00"));
        t->setBatchNumber(std::string("B-17"));
        auto reader = std::make_shared<TVXEditionReader>();
        reader->setFirmwareVersion(std::string("3.2.1"));
        t->setCardReader(reader);
        auto response = std::make_shared<TVXEditionGatewayResponse>();
        response->setCode(std::string("00"));
        response->setHostReference(std::string("H-9"));
        t->setGatewayResponse(response);
        return t;
    }

};

}  // namespace

// Classes of a second library registered after the store opened: the transaction, its response and its reader
// come back as their own classes from the SQLite file, and the response answers isApproved as before.
TEST_F(StoreRegistrationTest, RoundTrip_ClassesOfSecondLibraryRegisteredAfterOpen_RestoredAsTheirClasses) {
    auto store = newStore();
    store->persistTransaction(*storefixtures::fullEmvSale("SDK-1"), nullptr);
    ASSERT_TRUE(StoreEditionClasses::registerStoreClasses());

    auto sale = editionSale("ED-1");
    ASSERT_TRUE(sale->isApproved());
    std::shared_ptr<TVXMeaningfulError> error;
    store->persistTransaction(*sale, &error);
    ASSERT_FALSE(error) << error->message().value_or("");

    auto reopened = newStore();
    auto all = reopened->fetchAllTransactions();
    ASSERT_EQ(all.size(), 2u);
    auto restored = std::dynamic_pointer_cast<TVXEditionEmvTransaction>(all[1]);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->instanceClassName(), "TVXEditionEmvTransaction");
    EXPECT_EQ(restored->batchNumber(), "B-17");
    auto response = std::dynamic_pointer_cast<TVXEditionGatewayResponse>(restored->gatewayResponse());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->hostReference(), "H-9");
    EXPECT_TRUE(restored->isApproved());
    auto reader = std::dynamic_pointer_cast<TVXEditionReader>(restored->cardReader());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->firmwareVersion(), "3.2.1");
    EXPECT_TRUE(storefixtures::sameCoding(*sale, *restored));
    auto row = reopened->queryTransactionWithId("ED-1");
    EXPECT_EQ(row->instanceClassName(), "TVXEditionEmvTransaction");
    EXPECT_EQ(row->cardReader(), "Orrin ZR9");
}

// An unregistered subclass, of the transaction or of a response, with or without a description of its own, is
// refused with a store error naming the class and the property; no row is written and an earlier row stays.
TEST_F(StoreRegistrationTest, Persist_UnregisteredSubclass_RefusedEarlierRowKept) {
    struct Case {
        const char* what;
        std::shared_ptr<TVXEmvTransaction> transaction;
        const char* named;
    };
    auto withResponse = [](std::shared_ptr<TVXGatewayResponse> r) {
        auto t = storefixtures::fullEmvSale("U1");
        t->setGatewayResponse(std::move(r));
        return t;
    };
    std::vector<Case> cases = {
        {"response with a description", withResponse(std::make_shared<UnregisteredResponse>()), "UnregisteredResponse"},
        {"response without one", withResponse(std::make_shared<UndescribedResponse>()), "UndescribedResponse"},
        {"transaction with a description", std::make_shared<UnregisteredEmvTransaction>(), "UnregisteredEmvTransaction"},
        {"transaction without one", std::make_shared<UndescribedEmvTransaction>(), "UndescribedEmvTransaction"},
    };
    auto store = newStore();
    auto original = storefixtures::fullEmvSale("U1");
    store->persistTransaction(*original, nullptr);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.transaction->setInternalID(std::string("U1"));
        c.transaction->setNotes(std::string("replaced"));
        std::shared_ptr<TVXMeaningfulError> error;
        store->persistTransaction(*c.transaction, &error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), TVXSQLitePersistenceService::kArchiveError);
        const std::string message = error->message().value_or("");
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        if (std::string(c.what).rfind("response", 0) == 0) {
            EXPECT_NE(message.find("gatewayResponse"), std::string::npos) << message;
        }
        c.transaction->setInternalID(std::string("U2"));
        store->persistTransaction(*c.transaction, nullptr);
        const platform::LogMessage* logged = loggedMessage(c.named);
        ASSERT_TRUE(logged);
        EXPECT_EQ(logged->flag, platform::LogFlag::Error);
        EXPECT_EQ(logged->function, "-[TVXPersistenceService persistTransaction:error:]");
    }
    EXPECT_EQ(rowCount(), 1);
    auto kept = store->getTransactionWithId("U1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->notes(), "table 4");
    EXPECT_EQ(store->queryTransactionWithId("U1")->textForKey("notes"), "table 4");
}

// A name registered again for the same class is accepted; another description under a taken name, or a class
// that borrows its base's description, is refused and logged.
TEST_F(StoreRegistrationTest, Register_TwiceOrUnderTakenName_SameAcceptedOtherRefused) {
    EXPECT_TRUE(TVXKeyedCoding::registerCoding<TVXEditionGatewayResponse>());
    EXPECT_TRUE(TVXKeyedCoding::registerCoding<TVXEditionGatewayResponse>());
    EXPECT_TRUE(TVXKeyedCoding::registerArchivedClass<TVXEmvTransaction>());
    std::string error;
    EXPECT_FALSE(TVXKeyedCoding::registerCoding<ImpostorResponse>({}, &error));
    EXPECT_NE(error.find("TVXGatewayResponse"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(TVXKeyedCoding::registerArchivedClass<UndescribedEmvTransaction>(&error));
    EXPECT_NE(error.find("description of its own"), std::string::npos) << error;
    EXPECT_TRUE(loggedMessage("cannot register"));
    // The SDK's own class is still coded as before.
    EXPECT_TRUE(TVXKeyedCoding::coder().encodeObject(TVXGatewayResponse()));
    EXPECT_FALSE(TVXKeyedCoding::coder().encodeObject(ImpostorResponse()));
}

// Registrations from several threads while others code transactions all land, once each.
TEST_F(StoreRegistrationTest, Register_FromSeveralThreadsWhileCoding_EveryClassOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> registered{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&registered] {
            if (StoreEditionClasses::registerStoreClasses()) ++registered;
            for (int k = 0; k < 20; ++k) {
                EXPECT_TRUE(TVXKeyedCoding::coder().encodeObject(*storefixtures::fullEmvSale()));
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(registered.load(), 4);
    auto names = TVXKeyedCoding::archivedClassNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "TVXEditionEmvTransaction"), 1);
}

// Card fields the gateway set after the reader's record restore with the gateway's values, and the columns agree.
TEST_F(StoreRegistrationTest, Restore_CardFieldsSetAfterReaderRecord_GatewayValuesKept) {
    ASSERT_TRUE(StoreEditionClasses::registerStoreClasses());
    auto store = newStore();
    TVXPersistenceService::setSharedInstance(store);
    auto sale = std::make_shared<TVXEditionEmvTransaction>(TVXTransactionType::SALE);
    sale->setInternalID(std::string("G1"));
    sale->setEncryptedSwipe(platform::Dictionary{
        {"cardholderName", "READER NAME"}, {"maskedPAN", "411111******1111"}, {"ksn", "FFFF01"}});
    ASSERT_EQ(sale->cardType(), "VISA");
    auto response = std::make_shared<TVXEditionGatewayResponse>();
    response->setCode(std::string("00"));
    response->setCardHolderName(std::string("GATEWAY NAME"));
    response->setMaskedPAN(std::string("550000******0004"));
    sale->applyGatewayResponse(response);
    sale->setCardType(std::nullopt);  // the host cleared the brand; it must not come back from the BIN
    sale->persist();

    auto restored = std::dynamic_pointer_cast<TVXEditionEmvTransaction>(newStore()->getTransactionWithId("G1"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->cardHolderName(), "GATEWAY NAME");
    EXPECT_EQ(restored->maskedPAN(), "550000******0004");
    EXPECT_FALSE(restored->cardType());
    EXPECT_EQ(restored->encryptedSwipe(), sale->encryptedSwipe());
    EXPECT_EQ(restored->ksn(), "FFFF01");
    EXPECT_TRUE(storefixtures::sameCoding(*sale, *restored));
    auto row = store->queryTransactionWithId("G1");
    EXPECT_EQ(row->textForKey("cardHolderName"), restored->cardHolderName());
    EXPECT_EQ(row->textForKey("maskedPAN"), restored->maskedPAN());
}

// A restored fixed item's amount and rate are one object again, and the totals recalculate to the same amounts.
TEST_F(StoreRegistrationTest, Restore_FixedItem_AmountIsRateTotalsSame) {
    auto store = newStore();
    auto sale = storefixtures::fullEmvSale("F1");
    ASSERT_EQ(sale->feeItems()[0]->amount(), sale->feeItems()[0]->rate());
    store->persistTransaction(*sale, nullptr);
    auto restored = newStore()->getTransactionWithId("F1");
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->feeItems().size(), 1u);
    const auto& fee = restored->feeItems()[0];
    ASSERT_TRUE(fee->amount());
    EXPECT_EQ(fee->amount(), fee->rate());
    EXPECT_NE(restored->taxItems()[0]->amount(), restored->taxItems()[0]->rate());
    restored->calculateAmounts();
    for (auto [mine, theirs] : {std::pair{restored->totalAmount(), sale->totalAmount()},
                                std::pair{restored->tax(), sale->tax()}, std::pair{restored->tip(), sale->tip()},
                                std::pair{restored->fee(), sale->fee()}}) {
        EXPECT_EQ(mine->decimalValue(), theirs->decimalValue());
    }
    EXPECT_EQ(restored->totalAmount()->stringValue(), "12.74");
}

// Every class a coded class's properties name has a coding, the registered classes of the second library
// included, and every archived class is coded, so no stored field is lost.
TEST_F(StoreRegistrationTest, Codings_DeclaredClassesOfEveryCodedClass_AllCoded) {
    ASSERT_TRUE(StoreEditionClasses::registerStoreClasses());
    const auto& coder = TVXKeyedCoding::coder();
    auto names = TVXKeyedCoding::archivedClassNames();
    EXPECT_EQ(names.size(), 8u);  // TVXGandrelReferenceTransaction included
    for (const auto& name : names) EXPECT_TRUE(coder.codingNamed(name)) << name;
    bool sawEdition = false;
    for (const platform::ClassDescription* cls : TVXKeyedCoding::describedClasses()) {
        sawEdition = sawEdition || cls->name() == "TVXEditionGatewayResponse";
        for (const auto* p : cls->allProperties()) {
            if (!p->type.isCodable()) continue;
            const std::string declared = p->declaredClassName();
            if (declared.empty()) continue;
            EXPECT_TRUE(coder.codingNamed(declared)) << cls->name() << "." << p->name << ": " << declared;
        }
    }
    EXPECT_TRUE(sawEdition);
    EXPECT_FALSE(TVXKeyedCoding::archivedClassNamed("TVXAmount"));
    EXPECT_FALSE(TVXKeyedCoding::archivedClassNamed("TVXEditionGatewayResponse"));
}

// A row whose archive names a class that is not registered in this process restores as nothing, logged with the
// row's identifier and the class; the other rows are still listed. (A name no library registers: the store
// edition's classes may be registered by an earlier test of the same process.)
TEST_F(StoreRegistrationTest, Restore_RowOfUnregisteredClass_NothingAndLogged) {
    auto store = newStore();
    store->persistTransaction(*storefixtures::fullEmvSale("K1"), nullptr);
    store->persistTransaction(*storefixtures::fullEmvSale("K2"), nullptr);
    auto coded =
        platform::CodedObject::make("TVXUnregisteredEmvTransaction", platform::Dictionary{{"internalID", "K1"}});
    auto sealed = TVXEncryptedArchive::seal(*platform::KeyedArchive::archivedData(platform::Value(coded)),
                                            "TVXUnregisteredEmvTransaction", "store password");
    auto raw = platform::SQLiteDatabase::open(storeFile());
    ASSERT_TRUE(raw->execute("UPDATE \"Transaction\" SET \"transaction\" = ? WHERE \"internalID\" = ?",
                             {*sealed, std::string("K1")}));
    EXPECT_FALSE(store->getTransactionWithId("K1"));
    EXPECT_TRUE(loggedMessage("transaction K1 cannot be restored"));
    log->clear();
    auto all = store->fetchAllTransactions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->internalID(), "K2");
    const platform::LogMessage* logged = loggedMessage("transaction K1 cannot be restored");
    ASSERT_TRUE(logged);
    EXPECT_NE(logged->message.find("TVXUnregisteredEmvTransaction"), std::string::npos) << logged->message;
    EXPECT_EQ(logged->function, "-[TVXPersistenceService fetchAllTransactions]");
}
