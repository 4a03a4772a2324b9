#include "ferro/FerroMTX.h"

#include "uikit/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace Quarro::Ferro {

namespace {

void call(const FerroMTX::Block& block, const FerroMTXTransactionRef& transaction)
{
    if (block) {
        block(transaction);
    }
}

FerroErrorRef unknown(const std::string& transactionId)
{
    return FerroError::errorWithErrorCode(300, "Unknown transaction " + transactionId);
}

} // namespace

void FerroMTX::scriptOutcome(const std::string& sku, Outcome outcome)
{
    m_outcomes[sku] = outcome;
}

void FerroMTX::setCatalog(std::vector<FerroMTXCatalogItem> items)
{
    m_catalog = std::move(items);
}

FerroMTXTransactionRef FerroMTX::find(const std::string& transactionId, bool* pending) const
{
    for (const auto* list : {&m_pending, &m_purchased, &m_recovered}) {
        auto found = std::find_if(list->begin(), list->end(),
                                  [&](const auto& transaction) { return transaction->transactionId == transactionId; });
        if (found != list->end()) {
            *pending = list == &m_pending;
            return *found;
        }
    }
    return nullptr;
}

FerroErrorRef FerroMTX::purchase(const std::string& sku, Block receipt, Block completion)
{
    if (sku.empty()) {
        return FerroError::errorWithErrorCode(300, "Missing product sku in purchase call.");
    }
    auto transaction = std::make_shared<FerroMTXTransaction>();
    transaction->transactionId = "sim-" + std::to_string(m_nextId++);
    transaction->itemSku = sku;
    transaction->timestamp = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (const auto& item : m_catalog) {
        if (item.sku == sku) {
            transaction->priceDecimal = item.priceDecimal;
        }
    }
    auto scripted = m_outcomes.find(sku);
    switch (scripted == m_outcomes.end() ? Outcome::Purchased : scripted->second) {
    case Outcome::Purchased:
        transaction->receipt = "receipt-" + transaction->transactionId;
        m_pending.push_back(transaction);
        call(receipt, transaction);
        call(completion, transaction);
        break;
    case Outcome::Failed:
        transaction->error = FerroError::errorWithErrorCode(1010, "The purchase failed.");
        call(completion, transaction);
        break;
    case Outcome::Cancelled:
        transaction->error = FerroError::errorWithErrorCode(1005, "The purchase was cancelled by the user.");
        call(completion, transaction);
        break;
    case Outcome::Deferred:
        transaction->additionalInfo["deferred"] = true;
        m_pending.push_back(transaction);
        break;
    }
    return nullptr;
}

FerroErrorRef FerroMTX::itemGranted(const std::string& transactionId, uint32_t itemType, Block callback)
{
    (void)itemType;
    if (!callback) {
        return FerroError::errorWithErrorCode(301, "Missing callback in itemGranted call.");
    }
    bool pending = false;
    auto transaction = find(transactionId, &pending);
    if (!transaction || !pending || transaction->receipt.empty()) {
        return unknown(transactionId);
    }
    transaction->granted = true;
    if (host::uikit::MainRunLoop* loop = host::uikit::MainRunLoop::Current()) {
        loop->Post([callback, transaction] { callback(transaction); });
    } else {
        callback(transaction);
    }
    return nullptr;
}

FerroErrorRef FerroMTX::finalizeTransaction(const std::string& transactionId, Block callback)
{
    bool pending = false;
    auto transaction = find(transactionId, &pending);
    if (!transaction || !pending) {
        return unknown(transactionId);
    }
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), transaction), m_pending.end());
    m_purchased.push_back(transaction);
    call(callback, transaction);
    return nullptr;
}

FerroErrorRef FerroMTX::resumeTransaction(const std::string& transactionId, Block receipt, Block completion,
                                          Block granted, Block finalised)
{
    bool pending = false;
    auto transaction = find(transactionId, &pending);
    if (!transaction) {
        return unknown(transactionId);
    }
    if (!pending) {
        call(finalised, transaction);
    } else if (transaction->granted) {
        call(granted, transaction);
    } else if (!transaction->receipt.empty()) {
        call(receipt, transaction);
        call(completion, transaction);
    }
    return nullptr;
}

void FerroMTX::restorePurchasedTransactions()
{
    for (const auto& purchased : m_purchased) {
        auto restored = std::make_shared<FerroMTXTransaction>(*purchased);
        restored->transactionId = "sim-" + std::to_string(m_nextId++);
        restored->transactionType = 1;
        m_recovered.push_back(restored);
    }
}

} // namespace Quarro::Ferro
