#include "utils/AESDecoder.h"
#include "utils/AbnormalStatus.h"
#include "utils/KVDict.h"
#include "utils/MachineInfo.h"
#include "utils/SystemMonitor.h"
#include "utils/Tools.h"
#include "utils/VersionUtils.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <vector>

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

// Known answers: NIST SP 800-38A ECB vectors (keys without zero bytes, so
// they pass as passphrases), and vectors of the zero-filled key and data.
TEST(AESDecoderTest, KnownAnswers)
{
    struct Case
    {
        QByteArray passphrase;
        QByteArray plain;
        QByteArray cipher;
    };
    const std::vector<Case> cases = {
        {Hex("2b7e151628aed2a6abf7158809cf4f3c"), Hex("6bc1bee22e409f96e93d7e117393172a"),
         Hex("3ad77bb40d7a3660a89ecaf32466ef97")},
        {Hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"), Hex("6bc1bee22e409f96e93d7e117393172a"),
         Hex("bd334f1d6e45f25ff712a214571fa5cc")},
        {Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
         Hex("6bc1bee22e409f96e93d7e117393172a"), Hex("f3eed1bdb5d2a03c064b5a7e3db181f8")},
        // 6 bytes: zero-filled to a 16-byte key; 11 bytes of data: one block.
        {"mowbrt", "hello world", Hex("95bbe2c4ef7fdbfdf0c3669afaf00500")},
        // Exactly one block: no extra block.
        {"mowbrt", "0123456789abcdef", Hex("7a7c7c50daa6337f8c3aa586a6a4d779")},
        // 17 bytes: a 24-byte key.
        {"12345678901234567", "abc", Hex("e47a09f2b1ca9a7fc6a4df8362758d5f")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AESDecoder::Encrypt(c.plain, c.passphrase).toHex(), c.cipher.toHex());
        QByteArray padded = c.plain;
        padded.append(QByteArray((16 - padded.size() % 16) % 16, '\0'));
        EXPECT_EQ(AESDecoder::Decrypt(c.cipher, c.passphrase).toHex(), padded.toHex());
    }
}

TEST(AESDecoderTest, RoundTripsAndBuffers)
{
    AESDecoder coder;
    for (int length : {1, 15, 16, 17, 100}) {
        const QByteArray plain(length, 'p');
        unsigned char* cipher = nullptr;
        int cipherLength = 0;
        ASSERT_TRUE(coder.AESEncode(reinterpret_cast<const unsigned char*>(plain.constData()), length,
                                    "a passphrase longer than thirty-two bytes", &cipher, &cipherLength));
        EXPECT_EQ(cipherLength, (length + 15) / 16 * 16);
        unsigned char* back = nullptr;
        int backLength = 0;
        ASSERT_TRUE(coder.AESDecode(cipher, cipherLength, "a passphrase longer than thirty-two bytes", &back,
                                    &backLength));
        EXPECT_EQ(backLength, cipherLength);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back), length), plain);
        EXPECT_EQ(back[backLength], 0); // a zero after the plain bytes
        AESDecoder::Free(cipher);
        AESDecoder::Free(back);
    }
    // Only the first 32 bytes of the passphrase count.
    EXPECT_EQ(AESDecoder::Encrypt("x", QByteArray(32, 'k') + "ignored"),
              AESDecoder::Encrypt("x", QByteArray(32, 'k')));

    unsigned char* out = nullptr;
    int outLength = 0;
    const unsigned char data[16] = {};
    EXPECT_FALSE(coder.AESEncode(nullptr, 16, "k", &out, &outLength));
    EXPECT_FALSE(coder.AESEncode(data, 0, "k", &out, &outLength));
    EXPECT_FALSE(coder.AESEncode(data, 16, nullptr, &out, &outLength));
    EXPECT_FALSE(coder.AESDecode(data, 15, "k", &out, &outLength)); // no whole block
    EXPECT_EQ(out, nullptr);
}

TEST(VersionUtilsTest, ParseAndPack)
{
    struct Case
    {
        const char* text;
        bool ok;
        quint64 packed;
    };
    const std::vector<Case> cases = {
        {"5.2.0.16", true, 0x0005000200000010ull},
        {"65535.0.0.1", true, 0xFFFF000000000001ull},
        {"0.0.0.0", true, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.x.4", false, 0},
        {"65536.0.0.0", false, 0},
        {"-1.0.0.0", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        VersionUtils version(9, 9, 9, 9);
        EXPECT_EQ(VersionUtils::StringToVersion(c.text, version), c.ok) << c.text;
        quint64 packed = 0;
        EXPECT_TRUE(version.GetVersion(packed));
        EXPECT_EQ(packed, c.ok ? c.packed : 0x0009000900090009ull) << c.text;
    }
    VersionUtils a;
    quint64 zero = 1;
    a.GetVersion(zero);
    EXPECT_EQ(zero, 0u);
    VersionUtils b = a;
    EXPECT_TRUE(b == a);
    EXPECT_TRUE(VersionUtils(1, 2, 0, 0) < VersionUtils(1, 10, 0, 0));
}

TEST(KVDictTest, AppendAndJson)
{
    KVDict dict;
    EXPECT_TRUE(dict.IsEmpty());
    dict.Append("pushtype", "notice");
    dict.Append("id", quint64(18446744073709551615ull));
    dict.Append("title", nullptr);
    dict.Append(nullptr, "dropped");
    dict.Append("pushtype", "replaced");
    ASSERT_EQ(dict.Size(), 3u);
    EXPECT_EQ(dict.Items().front().first, "pushtype");
    EXPECT_EQ(dict.Value("pushtype"), "replaced");
    const QJsonObject json = QJsonDocument::fromJson(dict.ToJson().toUtf8()).object();
    EXPECT_EQ(json.value("id").toString(), "18446744073709551615");
    EXPECT_EQ(json.value("title").toString(), "");
    EXPECT_EQ(json.size(), 3);
}

TEST(SystemMonitorTest, Parsers)
{
    const auto first = SystemMonitor::ParseCpuSample("cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.total, 1000u);
    EXPECT_EQ(first.busy, 200u);
    const auto second = SystemMonitor::ParseCpuSample("cpu  400 0 100 900 100 0 0 0 0 0\n");
    EXPECT_EQ(SystemMonitor::CpuPercent(first, second), 60);
    EXPECT_EQ(SystemMonitor::CpuPercent(SystemMonitor::CpuSample(), second), 0);
    EXPECT_EQ(SystemMonitor::CpuPercent(second, first), 0);
    EXPECT_FALSE(SystemMonitor::ParseCpuSample("garbage").valid);

    EXPECT_EQ(SystemMonitor::MemoryPercent("MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 250 kB\n"), 75);
    EXPECT_EQ(SystemMonitor::MemoryPercent("MemTotal: 1000 kB\n"), -1);
    EXPECT_EQ(SystemMonitor::MemoryPercent(""), -1);

    EXPECT_EQ(MachineInfo::CpuModelFrom("processor\t: 0\nmodel name\t: Test CPU @ 2.00GHz\n"),
              "Test CPU @ 2.00GHz");
    EXPECT_EQ(MachineInfo::MemoryMiBFrom("MemTotal:       16303428 kB\n"), 15921);
}

// Read from the first processor's lines, the model is the whole file's.
TEST(MachineInfoTest, CpuFactsOfThisMachine)
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    EXPECT_EQ(MachineInfo::CpuModel(), MachineInfo::CpuModelFrom(whole));
    if (whole.contains("cpu MHz")) {
        EXPECT_GT(MachineInfo::CpuFreqMHz(), 0);
    }
}

TEST(SystemMonitorTest, LiveReadings)
{
    SystemMonitor* monitor = SystemMonitor::GetInstance();
    monitor->Uninitialize();
    EXPECT_EQ(monitor->GetCPUUsage(), -1);
    ASSERT_TRUE(monitor->Initialize());
    EXPECT_EQ(monitor->GetCPUUsage(), 0); // no earlier sample yet
    const int cpu = monitor->GetCPUUsage();
    EXPECT_GE(cpu, 0);
    EXPECT_LE(cpu, 100);
    const int memory = monitor->GetMemoryUsage();
    EXPECT_GE(memory, 0);
    EXPECT_LE(memory, 100);
    monitor->Uninitialize();
}

TEST(AbnormalStatusTest, FlagsTimesAndCrash)
{
    EXPECT_FALSE(AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionNet));
    EXPECT_EQ(AbnormalStatus::ReadTime(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyDisconnectTime), 0u);
    ASSERT_TRUE(AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyNew, "1"));
    ASSERT_TRUE(
        AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyDisconnectTime, "abc"));
    EXPECT_TRUE(AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionNet));
    EXPECT_EQ(AbnormalStatus::ReadTime(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyDisconnectTime), 0u);
    // Values longer than the room are cut.
    ASSERT_TRUE(AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyDisconnectTime,
                                      "12345678901234567890"));
    EXPECT_EQ(AbnormalStatus::ReadTime(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyDisconnectTime),
              123456789012345ull);

    AbnormalStatus::LocalCrashInfo();
    EXPECT_TRUE(AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionCrash));
    EXPECT_GT(AbnormalStatus::ReadTime(AbnormalStatus::kSectionCrash, AbnormalStatus::kKeyCrashTime), 0u);
    QString raw;
    Tools::ReadIni(AbnormalStatus::FilePath(), "/Crash/New", "", raw);
    EXPECT_EQ(raw, "1");
}

TEST(AbnormalStatusTest, PingOutput)
{
    EXPECT_TRUE(
        AbnormalStatus::PingOutputReachable("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.040 ms\n"));
    EXPECT_TRUE(AbnormalStatus::PingOutputReachable("Reply from 1.2.3.4: bytes=32 time=3ms TTL=118"));
    EXPECT_FALSE(AbnormalStatus::PingOutputReachable("1 packets transmitted, 0 received, 100% packet loss"));
    EXPECT_FALSE(AbnormalStatus::PingHost("-f"));
    EXPECT_FALSE(AbnormalStatus::PingHost(""));
}
