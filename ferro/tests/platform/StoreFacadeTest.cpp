// The store facade over the simulated store: scripted outcomes become transaction records.
#include "PlatformTestSupport.h"
#include "ferro/mtx/FerroCppMTX.h"
#include "uikit/RunLoop.h"

using namespace Quarro::Ferro;
using namespace Quarro::Ferro::MTX;

namespace {

class StoreFacade : public ferro_test::HostAppTest
{
protected:
    FerroCppMTX mtx;
};

TEST_F(StoreFacade, PurchasesFollowTheScriptedOutcomesThroughGrantAndFinalisation)
{
    // The core comes first, as at start-up, so the base components keep the first places; lookups
    // answer once the launch has activated it.
    FerroBaseCore::getInstance();
    ASSERT_TRUE(app->Inject(host::uikit::LifeCycleEvent::Launch));
    {
        bool called = false;
        auto missing = mtx.purchaseItem(
            "gems", [&](const auto&) { called = true; }, [&](const auto&) { called = true; });
        EXPECT_EQ(missing.getCode(), 103);
        EXPECT_EQ(missing.getReason(), "FerroMTX native component is not available, please check if Ferro MTX "
                                       "modules are linked correctly");
        EXPECT_FALSE(called);
        EXPECT_TRUE(mtx.getPendingTransactions().empty());
        EXPECT_EQ(printed.back(), "Unable to get the FerroMTX component - has it been loaded?");
    }

    auto store = std::make_shared<FerroMTX>();
    FerroBase::registerComponent(store, FerroMTX::kComponentId);
    store->setCatalog({{"gems", "$0.99", 0.99f}, {"coins", "$1.99", 1.99f}});
    mtx.refreshAvailableCatalogItems();
    ASSERT_EQ(mtx.getAvailableCatalogItems().size(), 2u);
    EXPECT_EQ(mtx.getAvailableCatalogItems()[1].getPriceWithCurrencyAndFormat(), "$1.99");

    std::vector<std::string> journal;
    auto note = [&](const char* what) {
        return [&journal, what](const MTXTransaction& t) {
            journal.push_back(std::string(what) + " " + t.getItemSku() + " " + t.getReceipt() + " " +
                              std::to_string(t.getError().isError() ? t.getError().getCode() : 0));
        };
    };
    EXPECT_TRUE(mtx.purchaseItem("gems", note("receipt"), note("done")).isNull());
    store->scriptOutcome("coins", FerroMTX::Outcome::Failed);
    mtx.purchaseItem("coins", note("receipt"), note("done"));
    store->scriptOutcome("coins", FerroMTX::Outcome::Cancelled);
    mtx.purchaseItem("coins", note("receipt"), note("done"));
    store->scriptOutcome("coins", FerroMTX::Outcome::Deferred);
    mtx.purchaseItem("coins", note("receipt"), note("done"));
    mtx.purchaseItem("gems", note("receipt"), nullptr); // no completion: still bought
    EXPECT_EQ(journal,
              (std::vector<std::string>{"receipt gems receipt-sim-1 0", "done gems receipt-sim-1 0", "done coins  1010",
                                        "done coins  1005", "receipt gems receipt-sim-5 0"}));

    auto pending = mtx.getPendingTransactions();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_FLOAT_EQ(pending[0].getPriceDecimal(), 0.99f);
    EXPECT_GT(pending[0].getTimestamp(), 1.0e9);
    EXPECT_TRUE(pending[1].getAdditionalInfo()["deferred"].asBool());
    EXPECT_EQ(mtx.itemGranted("sim-1", 1, nullptr).getCode(), 301);

    journal.clear();
    EXPECT_TRUE(mtx.itemGranted("sim-1", 1, note("granted")).isNull());
    EXPECT_TRUE(journal.empty()) << "the grant is reported from the main run loop";
    app->GetMainRunLoop().RunOnce();
    EXPECT_EQ(journal, (std::vector<std::string>{"granted gems receipt-sim-1 0"}));
    EXPECT_TRUE(mtx.finalizeTransaction("sim-1", note("final")).isNull());
    EXPECT_EQ(mtx.finalizeTransaction("sim-1", nullptr).getCode(), 300);
    EXPECT_EQ(mtx.getPurchasedTransactions().size(), 1u);
    EXPECT_EQ(pending[0].getTransactionId(), "sim-1") << "records keep the transaction after it finished";

    mtx.restorePurchasedTransactions();
    auto recovered = mtx.getRecoveredTransactions();
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].getTransactionType(), 1);
    journal.clear();
    mtx.resumeTransaction("sim-1", note("receipt"), note("done"), note("granted"), note("final"));
    EXPECT_EQ(journal, (std::vector<std::string>{"final gems receipt-sim-1 0"}));

    // A second store component: the first is used and the clash is logged on every call.
    FerroBase::registerComponent(std::make_shared<FerroMTX>(), "com.quarro.ferro.mtx.second");
    printed.clear();
    EXPECT_EQ(mtx.getPurchasedTransactions().size(), 1u);
    EXPECT_EQ(printed, (std::vector<std::string>{"More than one MTX component registered!"}));
}

TEST(MTXTransactionRecord, MissingDateAndInformationReadAsZeroAndEmpty)
{
    auto transaction = std::make_shared<FerroMTXTransaction>();
    transaction->additionalInfo = Json::Value();
    const MTXTransaction record(transaction);
    EXPECT_EQ(record.getTimestamp(), 0);
    EXPECT_TRUE(record.getAdditionalInfo().isObject());
    EXPECT_TRUE(record.getAdditionalInfo().empty());
    EXPECT_TRUE(record.getError().isNull());
    transaction->receipt = "later";
    EXPECT_EQ(record.getReceipt(), "later");
}

} // namespace
