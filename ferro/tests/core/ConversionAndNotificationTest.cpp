#include "LogCapture.h"
#include "ferro/FerroNotificationCenter.h"
#include "ferro/FerroPlatformComponents.h"
#include "ferro/base/BridgeConversions.h"
#include "ferro/base/Facades.h"
#include "ferro/base/NotificationListener.h"

#include <gtest/gtest.h>

using namespace Quarro::Ferro;
using namespace Quarro::Ferro::Base;

namespace {
PlatformObjectRef dict(std::initializer_list<std::pair<std::string, PlatformObjectRef>> entries)
{
    return PlatformObject::dictionary(PlatformObject::Dictionary(entries));
}
} // namespace

TEST(BridgeConversions, PlatformObjectsToJson)
{
    ferro_test::LogCapture capture(500);
    EXPECT_TRUE(Bridge::convert(PlatformObjectRef()).isNull());
    EXPECT_EQ(Bridge::convert(dict({})), Json::Value(Json::objectValue));
    EXPECT_EQ(Bridge::convertDictionary(nullptr), Json::Value(Json::objectValue));

    // Members come out in key order whatever the insertion order.
    Json::Value ordered =
        Bridge::convert(dict({{"z", PlatformObject::string("1")}, {"a", PlatformObject::string("2")}}));
    EXPECT_EQ(ordered.getMemberNames(), (std::vector<std::string>{"a", "z"}));

    struct NumberCase
    {
        const char* type;
        std::variant<int64_t, uint64_t, double> value;
        Json::Value expected;
    };
    const NumberCase numbers[] = {
        {"i", int64_t{-7}, Json::Value(-7)},
        {"q", int64_t{1} << 40, Json::Value(Json::Int64{1} << 40)},
        {"Q", uint64_t{1} << 63, Json::Value(Json::UInt64{1} << 63)},
        {"I", uint64_t{4000000000u}, Json::Value(4000000000u)},
        {"f", 0.5, Json::Value(0.5)},
        {"d", 2.25, Json::Value(2.25)},
        {"B", int64_t{1}, Json::Value(true)},
        {"c", int64_t{1}, Json::Value(1)}, // the platform's own booleans report "c"
        {"s", int64_t{-3}, Json::Value(-3)},
    };
    for (const auto& number : numbers) {
        Json::Value converted = Bridge::convert(PlatformObject::number(number.type, number.value));
        EXPECT_EQ(converted, number.expected) << number.type;
        EXPECT_EQ(converted.type(), number.expected.type()) << number.type;
    }
    EXPECT_TRUE(Bridge::convert(PlatformObject::number("x", int64_t{1})).isNull());
    EXPECT_TRUE(capture.contains("Invalid number type: x"));

    const std::pair<std::string, std::string> data[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}};
    for (const auto& [bytes, text] : data) {
        EXPECT_EQ(Bridge::convert(PlatformObject::data(bytes)), Json::Value(text));
    }

    auto error = FerroError::errorWithErrorCause(FerroError::errorWithErrorCode(1, "inner"), 7, "outer");
    Json::Value convertedError = Bridge::convert(PlatformObject::error(error));
    EXPECT_EQ(convertedError.getMemberNames(), (std::vector<std::string>{"cause", "code", "domain", "reason"}));
    EXPECT_EQ(convertedError["code"], 7);
    EXPECT_EQ(convertedError["cause"]["reason"], "inner");
    EXPECT_FALSE(convertedError["cause"].isMember("cause"));

    EXPECT_TRUE(Bridge::convert(PlatformObject::other("UIView")).isNull());
    EXPECT_TRUE(capture.contains("Conversion from UIView to Json::Value not supported."));
}

TEST(BridgeConversions, JsonAndContainersToPlatformObjects)
{
    Json::Value array(Json::arrayValue);
    array.append(5);
    array.append("s");
    array.append(true);
    array.append(Json::Value()); // no platform counterpart: kept as the null object, nothing stops
    PlatformObjectRef converted = Bridge::convertJson(array);
    ASSERT_TRUE(converted && converted->asArray());
    const auto& elements = *converted->asArray();
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0]->asNumber()->typeCode, "i");
    EXPECT_EQ(*elements[1]->asString(), "s");
    EXPECT_EQ(elements[2]->asNumber()->typeCode, "B");
    EXPECT_EQ(elements[3]->className(), "NSNull");

    Json::Value object(Json::objectValue);
    object["n"] = 1.5;
    object["u"] = Json::UInt(3);
    object["big"] = Json::Int64(1) << 40; // beyond 32 bits: wraps, never stops
    PlatformObjectRef dictionary = Bridge::convertJson(object);
    EXPECT_EQ(dictionary->find("n")->asNumber()->asDouble(), 1.5);
    EXPECT_NE(dictionary->find("big"), nullptr);
    EXPECT_EQ(Bridge::convertJson(Json::Value()), nullptr);

    // Round trip of a nested value.
    Json::Value nested;
    nested["list"].append("x");
    nested["inner"]["k"] = "v";
    EXPECT_EQ(Bridge::convert(Bridge::convertJson(nested)), nested);

    PlatformObjectRef strings = Bridge::convert(std::vector<std::string>{"b", "a"});
    EXPECT_EQ(*strings->asArray()->at(1)->asString(), "a");
    PlatformObjectRef map = Bridge::convert(std::map<std::string, std::string>{{"k", "v"}});
    EXPECT_EQ(*map->find("k")->asString(), "v");
}

TEST(NotificationListener, OneObserverForManyNamesAndRemovalFromTheHandler)
{
    std::vector<std::string> received;
    NotificationListener listener(
        [&](const std::string& name, const Json::Value& payload, const NotificationListener& fired) {
            received.push_back(name + ":" + (payload.isObject() ? std::to_string(payload.size()) : "not-object"));
            if (name == "test.remove") {
                NotificationListener::removeListener(fired);
            }
        });
    NotificationListener::addListener("test.one", listener);
    NotificationListener::addListener("test.two", listener);
    NotificationListener::addListener("test.two", listener); // twice: delivered twice
    NotificationListener::addListener("test.remove", listener);

    Json::Value payload;
    payload["result"] = "1";
    NotificationListener::postNotification("test.one", payload);
    NotificationListener::postNotification("test.two", Json::Value()); // no user information
    EXPECT_EQ(received, (std::vector<std::string>{"test.one:1", "test.two:0", "test.two:0"}));

    received.clear();
    NotificationListener::postNotification("test.remove", Json::Value());
    EXPECT_FALSE(listener.isRegistered());
    NotificationListener::postNotification("test.one", payload);
    NotificationListener::postNotification("test.remove", Json::Value());
    EXPECT_EQ(received, (std::vector<std::string>{"test.remove:0"}));

    NotificationListener silent; // no callback: receives nothing, fails nothing
    NotificationListener::addListener("test.one", silent);
    NotificationListener::postNotification("test.one", payload);
    NotificationListener::removeListener(silent);
    NotificationListener::removeListener(NotificationListener()); // never added
}

TEST(Facades, RelayThePlatformComponents)
{
    ferro_test::LogCapture capture(0);
    FerroApplicationEnvironment::getComponent()->setPlayerId("", "personas");
    EXPECT_TRUE(FerroCppApplicationEnvironment::getComponent().getPlayerIdMap().empty());
    FerroCppApplicationEnvironment::getComponent().setPlayerId("persona", "p1");
    EXPECT_TRUE(capture.contains("setPlayerId with key persona is not allowed"));
    FerroCppApplicationEnvironment::getComponent().setPlayerId("personas", "p2");
    EXPECT_EQ(FerroCppApplicationEnvironment::getComponent().getPlayerIdMap(),
              (std::map<std::string, std::string>{{"personas", "p2"}}));
    FerroCppApplicationEnvironment::getComponent().setPlayerIdInternal("persona", "p3");
    EXPECT_EQ(FerroCppApplicationEnvironment::getComponent().getPlayerIdMap().at("persona"), "p3");
    EXPECT_EQ(FerroCppApplicationEnvironment::getComponent().getParameter("nope"), "");

    FerroHalcyxEnvironment::Data data;
    data.serverUrls["geoip.url"] = "http://127.0.0.1:1";
    FerroHalcyxEnvironment::getComponent()->setData(data);
    EXPECT_EQ(FerroCppHalcyxEnvironment::getComponent().getServerUrlWithKey("geoip.url"), "http://127.0.0.1:1");
    EXPECT_EQ(FerroCppHalcyxEnvironment::getComponent().getServerUrlWithKey("unknown"), "");
    FerroHalcyxEnvironment::getComponent()->setData(std::nullopt);

    Json::Value info(Json::objectValue);
    info["FerroConfiguration"] = "manual";
    FerroBase::setInfoDictionary(info);
    EXPECT_EQ(FerroCppBase::getConfiguration(), 0);
    info["FerroConfiguration"] = "stage";
    FerroBase::setInfoDictionary(info);
    EXPECT_EQ(FerroCppBase::getConfiguration(), 2);
    FerroBase::setInfoDictionary(Json::Value(Json::objectValue));

    EXPECT_EQ(FerroCppNetwork::getHttpProxy(), "");

    std::string value = "kept";
    EXPECT_FALSE(FerroCppKeychainUtility::read("group", "missing", value));
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(FerroCppKeychainUtility::write("group", "id", "secret"));
    EXPECT_TRUE(FerroCppKeychainUtility::read("group", "id", value));
    EXPECT_EQ(value, "secret");

    FerroCppPersistence store =
        FerroCppPersistenceService::getComponent().getPersistenceForFerroComponent("com.quarro.ferro.cpp.test", 0);
    store.setValue("flag", "YES");
    EXPECT_TRUE(store.getBoolValue("flag"));
    EXPECT_TRUE(FerroCppPersistenceService::getComponent()
                    .getPersistenceForFerroComponent("com.quarro.ferro.cpp.test", 0)
                    .hasKey("flag"));
    FerroCppPersistence refused = FerroCppPersistenceService::getComponent().getPersistenceForFerroComponent("", 0);
    EXPECT_FALSE(refused.isValid());
    EXPECT_EQ(refused.getStringValue("flag"), "");

    EXPECT_FALSE(FerroCppTracking::isAvailable());
}
