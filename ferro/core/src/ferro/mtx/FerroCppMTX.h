// The game's way to the store: purchases, grants and finalisation of transactions, the
// transaction lists and the catalogue, with transactions and catalogue items as portable records.
#pragma once

#include "ferro/FerroMTX.h"
#include "ferro/base/FerroCppError.h"

#include <functional>
#include <string>
#include <vector>

namespace Quarro::Ferro::MTX {

// Shares the store's transaction: reads always show its current values.
class MTXTransaction
{
public:
    explicit MTXTransaction(FerroMTXTransactionRef transaction) : m_transaction(std::move(transaction)) {}
    std::string getTransactionId() const { return m_transaction->transactionId; }
    std::string getItemSku() const { return m_transaction->itemSku; }
    // 0 a purchase, 1 any other kind.
    int32_t getTransactionType() const { return m_transaction->transactionType == 0 ? 0 : 1; }
    float getPriceDecimal() const { return m_transaction->priceDecimal; }
    // 0 without a date.
    double getTimestamp() const { return m_transaction->timestamp.value_or(0); }
    std::string getReceipt() const { return m_transaction->receipt; }
    // An empty object without information.
    Json::Value getAdditionalInfo() const;
    Base::FerroCppError getError() const;

private:
    FerroMTXTransactionRef m_transaction;
};

class MTXCatalogItem
{
public:
    explicit MTXCatalogItem(FerroMTXCatalogItem item) : m_item(std::move(item)) {}
    std::string getSku() const { return m_item.sku; }
    std::string getPriceWithCurrencyAndFormat() const { return m_item.priceWithCurrencyAndFormat; }

private:
    FerroMTXCatalogItem m_item;
};

using TransactionCallback = std::function<void(const MTXTransaction&)>;

// Without a store component the calls with callbacks return the error 103, the lists are empty
// and the rest does nothing.
class FerroCppMTX
{
public:
    static constexpr int32_t kNoComponent = 103;

    Base::FerroCppError purchaseItem(const std::string& sku, TransactionCallback receipt,
                                     TransactionCallback completion) const;
    Base::FerroCppError itemGranted(const std::string& transactionId, uint32_t itemType,
                                    TransactionCallback callback) const;
    Base::FerroCppError finalizeTransaction(const std::string& transactionId, TransactionCallback callback) const;
    Base::FerroCppError resumeTransaction(const std::string& transactionId, TransactionCallback receipt,
                                          TransactionCallback completion, TransactionCallback granted,
                                          TransactionCallback finalised) const;
    void restorePurchasedTransactions() const;
    std::vector<MTXTransaction> getPurchasedTransactions() const;
    std::vector<MTXTransaction> getPendingTransactions() const;
    std::vector<MTXTransaction> getRecoveredTransactions() const;
    void refreshAvailableCatalogItems() const;
    std::vector<MTXCatalogItem> getAvailableCatalogItems() const;
};

} // namespace Quarro::Ferro::MTX
