#include "ferro/mtx/FerroCppMTX.h"

#include "foundation/Log.h"

namespace Quarro::Ferro::MTX {

namespace {

std::shared_ptr<FerroMTX> storeComponent()
{
    const auto list = FerroBase::getComponentList("com.quarro.ferro.mtx");
    if (list.empty()) {
        host::foundation::Log("Unable to get the FerroMTX component - has it been loaded?");
        return nullptr;
    }
    if (list.size() > 1) {
        host::foundation::Log("More than one MTX component registered!");
    }
    return std::dynamic_pointer_cast<FerroMTX>(list.front());
}

FerroMTX::Block block(const TransactionCallback& callback)
{
    if (!callback) {
        return nullptr;
    }
    return [callback](const FerroMTXTransactionRef& transaction) { callback(MTXTransaction(transaction)); };
}

Base::FerroCppError noComponent()
{
    return Base::FerroCppError(FerroCppMTX::kNoComponent,
                               "FerroMTX native component is not available, please check if Ferro MTX modules are "
                               "linked correctly");
}

Base::FerroCppError result(const FerroErrorRef& error)
{
    return error ? Base::FerroCppError(error) : Base::FerroCppError();
}

std::vector<MTXTransaction> wrap(const std::vector<FerroMTXTransactionRef>& transactions)
{
    return std::vector<MTXTransaction>(transactions.begin(), transactions.end());
}

} // namespace

Json::Value MTXTransaction::getAdditionalInfo() const
{
    return m_transaction->additionalInfo.isObject() ? m_transaction->additionalInfo : Json::Value(Json::objectValue);
}

Base::FerroCppError MTXTransaction::getError() const
{
    return result(m_transaction->error);
}

Base::FerroCppError FerroCppMTX::purchaseItem(const std::string& sku, TransactionCallback receipt,
                                              TransactionCallback completion) const
{
    auto store = storeComponent();
    return store ? result(store->purchase(sku, block(receipt), block(completion))) : noComponent();
}

Base::FerroCppError FerroCppMTX::itemGranted(const std::string& transactionId, uint32_t itemType,
                                             TransactionCallback callback) const
{
    auto store = storeComponent();
    return store ? result(store->itemGranted(transactionId, itemType, block(callback))) : noComponent();
}

Base::FerroCppError FerroCppMTX::finalizeTransaction(const std::string& transactionId,
                                                     TransactionCallback callback) const
{
    auto store = storeComponent();
    return store ? result(store->finalizeTransaction(transactionId, block(callback))) : noComponent();
}

Base::FerroCppError FerroCppMTX::resumeTransaction(const std::string& transactionId, TransactionCallback receipt,
                                                   TransactionCallback completion, TransactionCallback granted,
                                                   TransactionCallback finalised) const
{
    auto store = storeComponent();
    return store ? result(store->resumeTransaction(transactionId, block(receipt), block(completion), block(granted),
                                                   block(finalised)))
                 : noComponent();
}

void FerroCppMTX::restorePurchasedTransactions() const
{
    if (auto store = storeComponent()) {
        store->restorePurchasedTransactions();
    }
}

std::vector<MTXTransaction> FerroCppMTX::getPurchasedTransactions() const
{
    auto store = storeComponent();
    return store ? wrap(store->getPurchasedTransactions()) : std::vector<MTXTransaction>{};
}

std::vector<MTXTransaction> FerroCppMTX::getPendingTransactions() const
{
    auto store = storeComponent();
    return store ? wrap(store->getPendingTransactions()) : std::vector<MTXTransaction>{};
}

std::vector<MTXTransaction> FerroCppMTX::getRecoveredTransactions() const
{
    auto store = storeComponent();
    return store ? wrap(store->getRecoveredTransactions()) : std::vector<MTXTransaction>{};
}

void FerroCppMTX::refreshAvailableCatalogItems() const
{
    if (auto store = storeComponent()) {
        store->refreshAvailableCatalogItems();
    }
}

std::vector<MTXCatalogItem> FerroCppMTX::getAvailableCatalogItems() const
{
    auto store = storeComponent();
    if (!store) {
        return {};
    }
    const auto items = store->getAvailableCatalogItems();
    return std::vector<MTXCatalogItem>(items.begin(), items.end());
}

} // namespace Quarro::Ferro::MTX
