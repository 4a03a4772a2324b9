// The schemas read back through the runtime's descriptors, against tables of every file,
// message, field and enum: a mistyped number, type, label or default fails here.
#include "rtm_protocol.pb.h"
#include "social_protocol.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

struct FileRow
{
    const char* name;
    const char* package;
    const char* imports; // in order, space separated
    const char* outerClass;
    const char* types; // one line per message, then per enum
};

const char* const kRtm = "com.quarro.vantor.zephra.rtm.protocol";

const FileRow kFiles[] = {
    {"common_protocol.proto", kRtm, "", "CommonProtocol", R"(
PersonaV1{personaId 1 optional string; displayName 2 optional string}
SuccessV1{}
MutedSetV1{mutedBy 1 repeated MutedByV1}
ChannelV1{channelId 1 optional string; channelName 2 optional string; type 3 optional ChannelType =VANTOR_GROUP_SERVICE}
ChannelMuteListV1{channelId 1 optional string; mutedUsers 2 repeated PersonaV1; mutedBy 3 repeated MutedSetV1}
HeartbeatV1{}
StickyMessageV1{stickyAuthorPersonaId 1 optional string; stickyAuthorDisplayName 2 optional string; timestamp 3 optional string; textMessage 4 optional TextMessageV1; messageId 5 optional string}
TextMessageV1{fromPersonaId 1 optional string; fromDisplayName 2 optional string; timestamp 3 optional string; text 4 optional string}
enum ChannelType{VANTOR_GROUP_SERVICE 1; INVITE_CHANNEL 2; WORLD_CHAT 3; GAME 4}
enum MutedByV1{ADMIN_MUTED 1; USER_MUTED 2}
enum MessageType{REGULAR_MESSAGE 1; STICKY_MESSAGE 2}
)"},
    {"chat_protocol.proto", kRtm, "common_protocol.proto", "ChatProtocol", R"(
ChatInitiateV1{personaIds 1 repeated string}
ChatLeaveV1{channelId 1 optional string}
ChatMembersRequestV1{channelId 1 repeated string; channelType 2 optional ChannelType =INVITE_CHANNEL; fromIndex 3 optional int32; pageSize 4 optional int32 =25}
ChatChannelsRequestV1{}
WorldChatConfigurationRequestV1{}
WorldChatChannelsRequestV1{worldName 1 optional string; fromIndex 2 optional int32; pageSize 3 optional int32 =10}
WorldChatAssignV1{worldName 1 optional string; shardIndex 2 optional int32 =-1}
MuteUserV1{channelId 1 optional string; personaId 2 optional string}
UnmuteUserV1{channelId 1 optional string; personaId 2 optional string}
PromoteStickyMessageRequestV1{channelId 1 optional string; messageId 2 optional string; timestamp 3 optional string; index 4 optional int32}
RemoveStickyMessageRequestV1{channelId 1 optional string; index 2 optional int32 =-1}
FetchStickyMessagesRequestV1{channelId 1 optional string}
ChatMembersV1{channelId 1 optional string; users 2 repeated PersonaV1; totalMemberCount 3 optional int32}
ChatChannelsV1{channels 1 repeated ChannelV1; muteList 2 repeated ChannelMuteListV1}
WorldChatResponseV1{channelId 1 optional string; remainingDailyShardSwitchCount 2 optional int32; shardIndex 3 optional int32; worldName 4 optional string; previousChannelId 5 optional string; previousShardIndex 6 optional int32; muteList 7 repeated ChannelMuteListV1; channelName 8 optional string}
WorldChatConfigurationResponseV1{remainingDailyShardSwitchCount 1 optional int32; maxShards 2 optional int32; maxShardSize 3 optional int32; maxWorldNamesPerGame 4 optional int32; maxDailyShardSwitchCount 5 optional int32}
WorldChatChannelsResponseV1{worldName 1 optional string; shard 2 repeated WorldChatShard; totalShardCount 3 optional int32}
WorldChatShard{index 1 optional int32; size 2 optional int32}
StickyMessageResponseV1{channelId 1 optional string; message 2 repeated StickyMessageV1}
ChatConnectedV1{user 1 optional PersonaV1}
ChatDisconnectedV1{user 1 optional PersonaV1}
ChatLeftV1{user 1 optional PersonaV1}
ChatUserMutedV1{mutedUser 1 optional PersonaV1; mutedByUser 2 optional PersonaV1}
ChatUserUnmutedV1{unmutedUser 1 optional PersonaV1; unmutedByUser 2 optional PersonaV1}
ChannelMembershipChangeV1{type 1 optional ChannelMembershipChangeType; users 2 repeated PersonaV1}
StickyMessageChangedV1{stickyMessageChangeType 1 optional StickyMessageChangeType; stickyMessage 2 optional StickyMessageV1; index 3 optional int32}
enum ChannelMembershipChangeType{ADDED 1; REMOVED 2}
enum StickyMessageChangeType{STICKY_MESSAGE_ADDED 1; STICKY_MESSAGE_REMOVED 2}
)"},
    {"error_protocol.proto", kRtm, "", "ErrorProtocol", R"(
ErrorV1{errorCode 1 optional string; errorMessage 2 optional string; chatMembersRequestError 3 optional ChatMembersRequestErrorV1 in body; validationError 4 optional ValidationErrorV1 in body; assignError 5 optional AssignErrorV1 in body}
ChatMembersRequestErrorV1{channelId 1 optional string}
ValidationErrorV1{fieldViolation 1 repeated FieldViolationV1}
FieldViolationV1{fieldName 1 optional string; violationMessage 2 optional string}
AssignErrorV1{worldName 1 optional string; shardIndex 2 optional int32 =-1}
)"},
    {"moderation_protocol.proto", kRtm, "", "ModerationProtocol", R"(
GetRolesRequest{}
GetRolesResponse{roles 1 repeated ModerationRoleType}
enum ModerationRoleType{MODERATION_ROLE_VOLUNTEER 1; MODERATION_ROLE_EMPLOYEE 2}
)"},
    {"notification_protocol.proto", kRtm, "common_protocol.proto chat_protocol.proto", "NotificationProtocol", R"(
NotificationV1{type 1 optional string; payload 2 optional string}
UserMembershipChangeV1{type 1 optional ChannelMembershipChangeType; channel 2 optional ChannelV1}
)"},
    {"point_to_point.proto", kRtm, "", "PointToPointProtocol", R"(
AddressV1{domain 1 optional Domain; id 2 optional string}
CustomMessage{type 1 optional string; payload 2 optional bytes; payloadType 3 optional string}
PointToPointMessageV1{from 1 optional AddressV1; to 2 optional AddressV1; customMessage 3 optional CustomMessage in messageContent}
enum Domain{USER 1}
)"},
    {"preference_protocol.proto", kRtm, "", "PreferenceProtocol", R"(
UpdatePreferenceRequestV1{translation 1 optional TranslationPreferenceV1 in body}
GetPreferenceRequestV1{}
GetPreferenceResponseV1{translationPreference 1 optional TranslationPreferenceV1}
TranslationPreferenceV1{autoTranslate 1 optional bool =false; language 2 optional string =}
)"},
    {"presence_protocol.proto", kRtm, "", "PresenceProtocol", R"(
PresenceSubscribeV1{personaId 1 repeated string}
PresenceUnsubscribeV1{personaId 1 repeated string}
PresenceUpdateV1{status 1 optional string}
PresenceV1{personaId 1 optional string; status 2 optional string; timestamp 3 optional string}
PresenceUpdateErrorV1{errorCode 1 optional string; errorMessage 2 optional string}
PresenceSubscriptionErrorV1{personaId 1 optional string; errorCode 2 optional string; errorMessage 3 optional string}
)"},
    {"rtm_protocol.proto", kRtm,
     "common_protocol.proto presence_protocol.proto notification_protocol.proto chat_protocol.proto "
     "point_to_point.proto error_protocol.proto moderation_protocol.proto preference_protocol.proto",
     "RTMProtocol", R"(
Communication{v1 1 optional CommunicationV1 in body}
CommunicationV1{requestId 1 optional string; presenceSubscribe 2 optional PresenceSubscribeV1 in body; presenceUnsubscribe 3 optional PresenceUnsubscribeV1 in body; presenceSubscriptionError 4 optional PresenceSubscriptionErrorV1 in body; presenceUpdate 5 optional PresenceUpdateV1 in body; presenceUpdateError 6 optional PresenceUpdateErrorV1 in body; presence 7 optional PresenceV1 in body; notification 8 optional NotificationV1 in body; chatInitiate 9 optional ChatInitiateV1 in body; chatLeave 10 optional ChatLeaveV1 in body; chatMembersRequest 11 optional ChatMembersRequestV1 in body; chatMembers 12 optional ChatMembersV1 in body; error 13 optional ErrorV1 in body; reconnectRequest 14 optional ReconnectRequestV1 in body; success 15 optional SuccessV1 in body; pointToPointMessage 16 optional PointToPointMessageV1 in body; chatChannelsRequest 17 optional ChatChannelsRequestV1 in body; chatChannels 18 optional ChatChannelsV1 in body; loginRequest 19 optional LoginRequestV1 in body; heartbeat 20 optional HeartbeatV1 in body; worldChatAssign 21 optional WorldChatAssignV1 in body; worldChatResponse 22 optional WorldChatResponseV1 in body; muteUser 23 optional MuteUserV1 in body; unmuteUser 24 optional UnmuteUserV1 in body; userMembershipChange 25 optional UserMembershipChangeV1 in body; worldChatConfigurationRequestV1 26 optional WorldChatConfigurationRequestV1 in body; worldChatConfigurationResponse 27 optional WorldChatConfigurationResponseV1 in body; worldChatChannelsRequestV1 28 optional WorldChatChannelsRequestV1 in body; worldChatChannelsResponse 29 optional WorldChatChannelsResponseV1 in body; promoteStickyMessageRequest 30 optional PromoteStickyMessageRequestV1 in body; removeStickyMessageRequest 31 optional RemoveStickyMessageRequestV1 in body; fetchStickyMessagesRequest 32 optional FetchStickyMessagesRequestV1 in body; stickyMessageResponse 33 optional StickyMessageResponseV1 in body; rolesRequest 34 optional GetRolesRequest in body; rolesResponse 35 optional GetRolesResponse in body; preferenceRequest 36 optional UpdatePreferenceRequestV1 in body; getPreferenceRequest 37 optional GetPreferenceRequestV1 in body; getPreferenceResponse 38 optional GetPreferenceResponseV1 in body}
ReconnectRequestV1{}
LoginRequestV1{token 1 optional string; reconnect 2 optional bool =false; heartbeat 3 optional bool =false}
)"},
    {"social_protocol.proto", "com.quarro.vantor.zephra.protocol",
     "common_protocol.proto chat_protocol.proto point_to_point.proto", "SocialProtocol", R"(
Communication{header 1 optional Header; loginRequest 2 optional LoginRequest in body; loginResponse 3 optional LoginResponse in body; publishTextRequest 4 optional PublishTextRequest in body; publishBinaryRequest 5 optional PublishBinaryRequest in body; publishResponse 6 optional PublishResponse in body; channelMessage 7 optional ChannelMessage in body; subscribeRequest 8 optional SubscribeRequest in body; subscribeResponse 9 optional SubscribeResponse in body; unsubscribeRequest 10 optional UnsubscribeRequest in body; unsubscribeResponse 11 optional UnsubscribeResponse in body; historyRequest 12 optional HistoryRequest in body; historyResponse 13 optional HistoryResponse in body; logoutRequest 14 optional LogoutRequest in body}
Header{type 1 optional CommunicationType; requestId 2 optional string}
Channel{channelId 1 optional string; channelName 2 optional string; type 3 optional ChannelType =VANTOR_GROUP_SERVICE}
ChannelMessage{messageId 1 optional string; channelId 2 optional string; timestamp 3 optional string; type 4 optional ChannelMessageType; textMessage 5 optional TextMessage in content; binaryMessage 6 optional BinaryMessage in content; membershipChange 7 optional GroupMembershipChange in content; chatConnected 8 optional ChatConnectedV1 in content; chatDisconnected 9 optional ChatDisconnectedV1 in content; chatLeft 10 optional ChatLeftV1 in content; customMessage 11 optional CustomMessage in content; chatUserMuted 12 optional ChatUserMutedV1 in content; chatUserUnmuted 13 optional ChatUserUnmutedV1 in content; channelMembershipChange 14 optional ChannelMembershipChangeV1 in content; stickyMessageChanged 15 optional StickyMessageChangedV1 in content}
TextMessage{fromPersonaId 1 optional string; fromDisplayName 2 optional string; text 3 optional string}
BinaryMessage{fromPersonaId 1 optional string; fromDisplayName 2 optional string; blob 3 optional bytes}
GroupMembershipChange{targetPersonaId 1 optional string; targetDisplayName 2 optional string; initiatorPersonaId 3 optional string; initiatorDisplayName 4 optional string; type 5 optional GroupMembershipChangeType}
MutedUser{personaId 1 optional string; mutedBy 2 repeated MutedBy}
ChannelMuteList{channelId 1 optional string; mutedUsers 2 repeated MutedUser}
MutedUserV1{personaId 1 optional string; mutedBy 2 repeated MutedByV1}
LoginRequest{token 1 optional string; reconnect 2 optional bool =false; heartbeat 3 optional bool =false}
LogoutRequest{}
PublishTextRequest{channelId 1 optional string; text 2 optional string; messageType 3 optional MessageType =REGULAR_MESSAGE; index 4 optional int32}
PublishBinaryRequest{channelId 1 optional string; blob 2 optional bytes}
SubscribeRequest{channelId 1 optional string}
UnsubscribeRequest{channelId 1 optional string}
HistoryRequest{channelId 1 optional string; timestamp 2 optional string; recordCount 3 optional int32}
LoginResponse{success 1 optional bool; channels 2 repeated Channel; muteList 3 repeated ChannelMuteList; errorCode 4 optional string; errorMessage 5 optional string}
PublishResponse{success 1 optional bool; errorCode 2 optional string; errorMessage 3 optional string}
SubscribeResponse{channelId 1 optional string; success 2 optional bool; errorCode 3 optional string; errorMessage 4 optional string; mutedUsers 5 repeated MutedUserV1}
UnsubscribeResponse{channelId 1 optional string; success 2 optional bool; errorCode 3 optional string; errorMessage 4 optional string}
HistoryResponse{channelId 1 optional string; success 2 optional bool; messages 3 repeated ChannelMessage; errorCode 4 optional string; errorMessage 5 optional string}
enum CommunicationType{LOGIN_REQUEST 1; LOGIN_RESPONSE 2; PUBLISH_TEXT_REQUEST 3; PUBLISH_BINARY_REQUEST 4; PUBLISH_RESPONSE 5; CHANNEL_MESSAGE 6; SUBSCRIBE_REQUEST 7; SUBSCRIBE_RESPONSE 8; UNSUBSCRIBE_REQUEST 9; UNSUBSCRIBE_RESPONSE 10; HISTORY_REQUEST 11; HISTORY_RESPONSE 12; LOGOUT_REQUEST 13}
enum ChannelMessageType{TEXT_MESSAGE 1; BINARY_MESSAGE 2; GROUP_MEMBERSHIP_CHANGE 3; CHAT_CONNECTED 4; CHAT_DISCONNECTED 5; CHAT_LEFT 6; CUSTOM_MESSAGE 7; CHAT_USER_MUTED 8; CHAT_USER_UNMUTED 9; CHANNEL_MEMBERSHIP_CHANGE 10; STICKY_MESSAGE_CHANGED 11}
enum GroupMembershipChangeType{LEAVE 1; JOIN 2; KICKED 3}
enum MutedBy{ADMIN 1; USER 2}
)"},
};

std::string FieldType(const FieldDescriptor& field)
{
    switch (field.type()) {
    case FieldDescriptor::TYPE_MESSAGE:
        return field.message_type()->name();
    case FieldDescriptor::TYPE_ENUM:
        return field.enum_type()->name();
    default:
        return field.type_name();
    }
}

std::string DefaultText(const FieldDescriptor& field)
{
    switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_ENUM:
        return field.default_value_enum()->name();
    case FieldDescriptor::CPPTYPE_BOOL:
        return field.default_value_bool() ? "true" : "false";
    case FieldDescriptor::CPPTYPE_INT32:
        return std::to_string(field.default_value_int32());
    default:
        return field.default_value_string();
    }
}

// One line per type in the tables' notation; a declared default shows as "=value".
std::vector<std::string> Render(const FileDescriptor& file)
{
    std::vector<std::string> lines;
    for (int m = 0; m < file.message_type_count(); ++m) {
        const Descriptor& type = *file.message_type(m);
        std::ostringstream line;
        line << type.name() << "{";
        for (int f = 0; f < type.field_count(); ++f) {
            const FieldDescriptor& field = *type.field(f);
            line << (f ? "; " : "") << field.name() << " " << field.number() << " "
                 << (field.is_repeated()   ? "repeated"
                     : field.is_required() ? "required"
                                           : "optional")
                 << " " << FieldType(field);
            EXPECT_EQ(field.options().ByteSizeLong(), 0u) << field.full_name();
            if (field.has_default_value()) {
                line << " =" << DefaultText(field);
            }
            if (field.containing_oneof() != nullptr) {
                line << " in " << field.containing_oneof()->name();
            }
        }
        line << "}";
        lines.push_back(line.str());
        // Nothing nested, no extensions: every type sits at the top of its file.
        EXPECT_EQ(type.nested_type_count() + type.enum_type_count() + type.extension_count(), 0) << type.name();
    }
    for (int e = 0; e < file.enum_type_count(); ++e) {
        const auto& type = *file.enum_type(e);
        std::ostringstream line;
        line << "enum " << type.name() << "{";
        for (int v = 0; v < type.value_count(); ++v) {
            line << (v ? "; " : "") << type.value(v)->name() << " " << type.value(v)->number();
        }
        line << "}";
        lines.push_back(line.str());
    }
    return lines;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(RtmSchema, EveryFileMatchesItsTable)
{
    // Linking both envelopes registers all ten files.
    com::quarro::vantor::zephra::rtm::protocol::Communication current;
    com::quarro::vantor::zephra::protocol::Communication legacy;
    int messages = 0, enums = 0;
    for (const FileRow& row : kFiles) {
        SCOPED_TRACE(row.name);
        const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(row.name);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->package(), row.package);
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);
        std::string imports;
        for (int i = 0; i < file->dependency_count(); ++i) {
            imports += (i ? " " : "") + file->dependency(i)->name();
        }
        EXPECT_EQ(imports, row.imports);
        // The one file option; fields, messages and enums carry none.
        EXPECT_EQ(file->options().ShortDebugString(), "java_outer_classname: \"" + std::string(row.outerClass) + "\"");
        EXPECT_EQ(file->service_count() + file->extension_count(), 0);
        const std::vector<std::string> expected = SplitLines(row.types);
        const std::vector<std::string> actual = Render(*file);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i], expected[i]);
        }
        messages += file->message_type_count();
        enums += file->enum_type_count();
    }
    EXPECT_EQ(messages, 82);
    EXPECT_EQ(enums, 11);
}

} // namespace
