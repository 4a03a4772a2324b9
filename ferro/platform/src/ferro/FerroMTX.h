// A simulated platform store: purchases end as the test (or host) scripted them: purchased,
// failed, cancelled or deferred. Transactions stay pending until the game has granted and
// finalised them. Main thread.
#pragma once

#include "ferro/FerroBase.h"
#include "ferro/FerroError.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quarro::Ferro {

// Read through shared references, so every holder sees the current values.
struct FerroMTXTransaction
{
    std::string transactionId;
    std::string itemSku;
    int32_t transactionType = 0; // 0 a purchase, 1 a restored purchase
    float priceDecimal = 0;
    std::optional<double> timestamp; // seconds since 1970
    std::string receipt;
    Json::Value additionalInfo{Json::objectValue};
    FerroErrorRef error;
    bool granted = false;
};
using FerroMTXTransactionRef = std::shared_ptr<FerroMTXTransaction>;

struct FerroMTXCatalogItem
{
    std::string sku;
    std::string priceWithCurrencyAndFormat;
    float priceDecimal = 0;
};

class FerroMTX : public FerroComponent
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.mtx.itunes";
    enum class Outcome
    {
        Purchased,
        Failed,
        Cancelled,
        Deferred,
    };
    using Block = std::function<void(const FerroMTXTransactionRef&)>;

    std::string getComponentId() const override { return kComponentId; }

    // The store's answers: the next purchases of a sku end so (purchased when nothing is scripted).
    void scriptOutcome(const std::string& sku, Outcome outcome);
    void setCatalog(std::vector<FerroMTXCatalogItem> items);

    // Purchased: the receipt block, then the completion block, with the pending transaction.
    // Failed and cancelled: the completion block with the transaction's error. Deferred: the
    // transaction waits (pending, no receipt) and no block is called.
    FerroErrorRef purchase(const std::string& sku, Block receipt, Block completion);
    // The block is posted to the main run loop (called at once without one). 301 without a block.
    FerroErrorRef itemGranted(const std::string& transactionId, uint32_t itemType, Block callback);
    // The transaction leaves the pending list and joins the purchased one.
    FerroErrorRef finalizeTransaction(const std::string& transactionId, Block callback);
    // Calls the blocks that match the transaction's state: receipt and completion for a pending
    // one, item granted when granted, finalised for a finished one.
    FerroErrorRef resumeTransaction(const std::string& transactionId, Block receipt, Block completion, Block granted,
                                    Block finalised);
    // Finished purchases come back as restored transactions (type 1) in the recovered list.
    void restorePurchasedTransactions();
    std::vector<FerroMTXTransactionRef> getPurchasedTransactions() const { return m_purchased; }
    std::vector<FerroMTXTransactionRef> getPendingTransactions() const { return m_pending; }
    std::vector<FerroMTXTransactionRef> getRecoveredTransactions() const { return m_recovered; }
    void refreshAvailableCatalogItems() { m_available = m_catalog; }
    std::vector<FerroMTXCatalogItem> getAvailableCatalogItems() const { return m_available; }

private:
    FerroMTXTransactionRef find(const std::string& transactionId, bool* pending) const;

    std::map<std::string, Outcome> m_outcomes;
    std::vector<FerroMTXCatalogItem> m_catalog, m_available;
    std::vector<FerroMTXTransactionRef> m_pending, m_purchased, m_recovered;
    uint64_t m_nextId = 1;
};

} // namespace Quarro::Ferro
