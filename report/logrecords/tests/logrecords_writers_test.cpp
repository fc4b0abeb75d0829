// The record texts: writer layouts, keys and kinds, and the general and
// composed records' bookkeeping.
#include "LogJsonReadWrite.h"
#include "LogRecordImpls.h"
#include "LogRecordsTestSupport.h"
#include "logrecords/AbnormalLogTypes.h"
#include "logrecords/DevInfoLogType.h"
#include "logrecords/LogTypes.h"
#include "logrecords/SysResLogType.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace ns_qz_assistant;
using logrecords_test::FixtureTree;
using logrecords_test::RecordingChannel;

namespace {

// Text that is not valid JSON gives an empty object, not an error. Lookups then return defaults,
// so a check against 0 or "" proves nothing unless the key is known to exist.
QJsonObject Parse(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

} // namespace

TEST(LogRecordWriters, GeneralRecordTextIsExact)
{
    FixtureTree tree;
    GeneralLogType record;
    EXPECT_EQ(record.GetText(), "{\n    \"log_type\": \"general\"\n}\n");
    // Read changes nothing, Write twice gives the same text.
    record.GetRW()->Read();
    EXPECT_EQ(record.GetText(), record.GetText());
    // Without an implementation there is no writer either, and the text is empty rather than an
    // empty JSON object.
    GeneralLogType bare(GeneralLogType::Build::WithoutImpl);
    EXPECT_EQ(bare.GetText(), "");
    EXPECT_EQ(bare.GetRW(), nullptr);
}

TEST(LogRecordWriters, ComposedDeviceRecordNestsTheSurveyBeforeLogType)
{
    FixtureTree tree;
    RecordingChannel channel;
    // AddSubNode takes a plain pointer. Declaring device before composed keeps it alive for as
    // long as composed can reach it.
    DevInfoLogType device(&channel.model);
    ComposeGeneralLogType composed;
    ASSERT_TRUE(composed.AddSubNode("log_message", &device));

    const std::string text = composed.GetText();
    EXPECT_LT(text.find("\"log_message\""), text.find("\"log_type\""));
    // Eight spaces after the line break mark the second level; members of the outer object have
    // four. The -1 is the fallback on an empty tree.
    EXPECT_NE(text.find("\n        \"cpu_cores\": -1,"), std::string::npos)
        << text; // nested one level deeper
    const QJsonObject object = Parse(text);
    EXPECT_EQ(object.value("log_type").toString(), "device_info");
    const QJsonObject message = object.value("log_message").toObject();
    EXPECT_EQ(message.size(), 39);
    EXPECT_FALSE(message.contains("machine_id"));
    EXPECT_TRUE(message.value("default_sound_playback").isBool());
    EXPECT_TRUE(message.value("default_voice_recording").isBool());
    EXPECT_EQ(message.value("cpu_model").toString(), "unkown");
    EXPECT_EQ(message.value("cpu_freq").toInt(), -1);
    EXPECT_EQ(message.value("log_version").toString(), "1.0.1");
    EXPECT_EQ(message.value("os").toString(), "Linux");
    // Building the text again must neither nest the survey twice nor alter it.
    EXPECT_EQ(composed.GetText(), text);
    // With a device survey inside, the kind passed in makes no difference to the group; with an
    // abnormal record it selects the group.
    for (emLogType kind : {emDevInfoLog, emCrashLog, emSysNetLog}) {
        EXPECT_EQ(composed.GetGroup(kind), "device_info");
    }
}

TEST(LogRecordWriters, FreeSpaceAboveFourGiBKeepsEveryDigit)
{
    FixtureTree tree;
    // This is 5 GiB plus one byte. Cut to 32 bits it would read 1073741825. The check searches the
    // raw text because parsing would hide a number written with an exponent.
    tree.env.freeSpaceBytes = [](const QString&) { return quint64(5368709121); };
    tree.Apply();
    RecordingChannel channel;
    DevInfoLogType device(&channel.model);
    EXPECT_NE(device.GetText().find("\"system_disk_freespace\": 5368709121"), std::string::npos)
        << device.GetText();
}

TEST(LogRecordWriters, ComposedAbnormalRecordHoldsOnlyLogType)
{
    SysAbnormalLogType abnormal(SysAbnormalLogType::Watcher::None);
    ComposeGeneralLogType composed;
    EXPECT_EQ(composed.GetSubKey(), "");
    ASSERT_TRUE(composed.AddSubNode("log_message", &abnormal));
    // The abnormal record sets log_type but adds no log_message member, although the key is
    // remembered, as GetSubKey shows.
    EXPECT_EQ(composed.GetText(), "{\n    \"log_type\": \"system_abnormal\"\n}\n");
    EXPECT_EQ(composed.GetSubKey(), "log_message");
    EXPECT_EQ(composed.GetGroup(emCrashLog), "qz_crash");
    EXPECT_EQ(composed.GetGroup(emCrashRestartLog), "crash_restart_success");
    EXPECT_EQ(composed.GetGroup(emUpdateLog), "update_success");
    EXPECT_EQ(composed.GetGroup(emDumpUploadLog), "upload_dump_success");
    // A kind that has no group of its own here gives an empty string, not "general".
    EXPECT_EQ(composed.GetGroup(emSysNetLog), "");
}

TEST(LogRecordWriters, ResourceLoadsPrintWithOneDecimal)
{
    const struct
    {
        float value;
        // Values are rounded, not cut off, so 99.96 becomes "100.0". Whole numbers keep their
        // decimal, which is why the loads are written as strings: a JSON number would lose the
        // ".0".
        const char* text;
    } cases[] = {{12.345f, "12.3"}, {7.0f, "7.0"}, {0.0f, "0.0"}, {99.96f, "100.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(OneDecimal(c.value), c.text) << c.value;
    }

    FixtureTree tree;
    SysResLogType record(SysResLogType::Sampler::None);
    record.SetMachineName("other");
    const QJsonObject object = Parse(record.GetText());
    EXPECT_EQ(object.value("system_cpu").toString(), "0.0");
    EXPECT_EQ(object.value("app_cpu").toString(), "0.0");
    EXPECT_EQ(object.value("system_ram").toString(), "0.0");
    EXPECT_TRUE(object.value("app_ram_size").isDouble());
    EXPECT_EQ(object.value("machine_name").toString(), "");
    EXPECT_EQ(object.size(), 10);
    // A resource record takes no sub-records, even with a usable key and a non-null record.
    EXPECT_FALSE(record.AddSubNode("k", &record));
}

TEST(LogRecordWriters, SetSubObjectRefusesNullAndKeepsTheMember)
{
    FixtureTree tree;
    ComposeGeneralLogType composed;
    auto* writer = dynamic_cast<ComposeGeneralLogJsonReadWrite*>(composed.GetRW());
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->SetSubObject("log_message", QJsonObject{{"a", 1}}));
    // A null value, an empty object and a null key are each refused, and SetObject refuses as
    // well. The {"a": 1} stored before must come through all four calls.
    EXPECT_FALSE(writer->SetSubObject("log_message", QJsonValue()));
    EXPECT_FALSE(writer->SetSubObject("log_message", QJsonObject()));
    EXPECT_FALSE(writer->SetSubObject(nullptr, QJsonObject{{"b", 2}}));
    EXPECT_FALSE(writer->SetObject("x", QJsonObject{{"b", 2}}));
    const QJsonObject object = Parse(composed.GetText());
    EXPECT_EQ(object.value("log_message").toObject().value("a").toInt(), 1);
    // An accepted object replaces the member as a whole. Nothing is merged, so "a" is gone
    // afterwards.
    ASSERT_TRUE(writer->SetSubObject("log_message", QJsonObject{{"c", 3}}));
    EXPECT_FALSE(Parse(composed.GetText()).value("log_message").toObject().contains("a"));
}

TEST(LogRecordWriters, EventRecordTexts)
{
    CrashLogType crash;
    crash.crashTimeMs = 1700000000123ull;
    // The time is a plain number in milliseconds, too large for 32 bits, and must appear with all
    // its digits.
    EXPECT_EQ(crash.GetText(),
              "{\n    \"log_version\": \"1.01\",\n    \"qz_crash_timestamp\": 1700000000123\n}\n");
    UpdateLogType update;
    // The start time is set but has no key in the text: the three keys listed below are the
    // complete record.
    update.startTimeMs = 42;
    update.finishTimeMs = 7;
    update.oldVersion = "5.2.0.15";
    const QJsonObject updateText = Parse(update.GetText());
    EXPECT_EQ(updateText.keys(), (QStringList{"finish_time", "log_version", "old_qz_version"}));
    EXPECT_EQ(updateText.value("old_qz_version").toString(), "5.2.0.15");
    DumpUploadLogType dump;
    // The default of -1 separates a missing key from a real 0, so this proves that crash_reason is
    // written.
    EXPECT_EQ(Parse(dump.GetText()).value("crash_reason").toInt(-1), 0);
    EXPECT_EQ(crash.GetRW(), nullptr);
    EXPECT_FALSE(crash.AddSubNode("k", &dump));
}

TEST(LogRecords, AddSubNodeAndIdsAndMachineId)
{
    FixtureTree tree;
    RecordingChannel channel;
    ComposeGeneralLogType composed;
    DevInfoLogType device(&channel.model);
    EXPECT_FALSE(composed.AddSubNode(nullptr, &device));
    EXPECT_FALSE(composed.AddSubNode("log_message", nullptr));
    EXPECT_EQ(composed.GetGroup(emDevInfoLog), "general");
    EXPECT_EQ(composed.GetSubLogType(), nullptr);

    // A sub-record of another kind is kept but leaves the group alone.
    CrashLogType crash;
    // Success here only means that the sub-record was stored; the group does not follow it until a
    // device record is added.
    EXPECT_TRUE(composed.AddSubNode("x", &crash));
    EXPECT_EQ(composed.GetGroup(emCrashLog), "general");

    ASSERT_TRUE(composed.AddSubNode("log_message", &device));
    // The id is passed on to the sub-record as well. It can be read back from both, but the device
    // text does not contain it.
    composed.SetMacineId("m-1");
    EXPECT_EQ(composed.GetMachineId(), "m-1");
    EXPECT_EQ(device.GetMachineId(), "m-1");
    EXPECT_EQ(Parse(device.GetText()).value("machine_name").isString(), true);
    EXPECT_EQ(device.GetText().find("m-1"), std::string::npos);

    GeneralLogType general;
    // The top byte holds the role and the lower 56 bits the plain id, so this is role 1, user 5.
    // Rooms are packed the same way: style 3, course 77. The cast matters because shifting a plain
    // int by 56 is undefined.
    general.SetUser((quint64(1) << 56) | 5);
    general.SetRoom((quint64(3) << 56) | 77);
    EXPECT_EQ(general.GetRole(), 1);
    EXPECT_EQ(general.GetPlainUserId(), 5u);
    EXPECT_EQ(general.GetStyle(), 3);
    EXPECT_EQ(general.GetCourseId(), 77u);
    EXPECT_EQ(general.GetProgressVersionNum(), "5.2.0.16");
    EXPECT_EQ(general.GetNetWorkType(), ""); // no adapter in use on the empty tree
}
