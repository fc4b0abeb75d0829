/*
 * Finds the text for a key in two stages: Qt's translation catalogue is asked first, and a
 * built-in table of English and Chinese texts serves the keys it does not cover. The table is a
 * constant array, indexed by a hash that is built on the first lookup that needs it and then kept.
 * The configured language matters only in the second stage, where it picks the column. A key that
 * neither stage knows comes back as it was passed, so a forgotten text shows up on the page as its
 * key.
 */
#include "device_setting/DeviceTexts.h"

#include "config/ConfigManager.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// One row of the table. The pointers refer to string literals, which live as long as the program,
// so rows and the index built over them can be kept without copying the texts.
struct Entry
{
    // Compared byte for byte, so case and the leading '#' count: "#TIP_Good" is found and
    // "#TIP_good" is not. A few keys differ in style from their neighbours, and
    // DEVICESETTING_DETECT_CONNECTING_TIP has no '#' at all, so copy a key exactly when using it.
    const char* key;
    // UTF-8, returned exactly as written, with its line breaks and its leading or trailing spaces.
    // A %1, as in "Current network: %1", is also left in place, and the caller has to fill it with
    // arg().
    const char* en;
    // Also UTF-8. Where the English text has a %1 this one needs it too, or the caller's arg()
    // would find nothing to replace.
    const char* cn;
};

// One table for every device page: a key shown on two pages has one text.
// clang-format off
const Entry kTexts[] = {
    // The classic device setting dialog.
    {"#DEVICE_SETTING", "Device Detection", "设备检测"},
    {"#Tip_Return", "Return", "返回"},
    {"#DEVICESETTING_DEVICE_CHECKING_TEXT", "Device Checking", "设备检测"},
    {"#DEVICESETTING_DEVICE_CHECK_LINK", "Check", "检测"},
    {"#TIP_BTN_CLOSE", "Close", "关闭"},
    {"#DEVICESETTING_CLOSE_TIP1", "By avoiding equipment problems,", "为避免设备问题影响上课，"},
    {"#DEVICESETTING_CLOSE_TIP2", "please continue for a better experience.", "请继续完成检测"},
    {"#TIP_CONTINUE_DETECT", "Continue", "继续检测"},
    {"#TIP_FINISH_DETECT", "End", "结束检测"},
    {"DEVICESETTING_DETECT_CONNECTING_TIP", "Connecting detection service...", "正在连接检测服务..."},
    {"#TIP_DETECT_NETERROR_1", "Your network can not connect to our server.", "你的网络已经断开连接"},
    {"#TIP_DETECT_NETERROR_2", "Please check the network connection.", "请重连网络后，再进行测试"},
    {"#TIP_Welcomeebeginclass", "Before starting our lesson, ", "在开始上课之前，"},
    {"#TIP_WelcomeebeginclassTIp", "let\u2019s take one minute  \n to check whether teacher  \n can see you and hear you.", "我们先花一分钟做个小测试吧"},
    {"#TIP_CheckSpeaker", "Test speaker", "检测扬声器"},
    {"#TIP_CheckMircphone", "Test microphone", "检测麦克风"},
    {"#TIP_CheckCamer", "Test camera", "检测摄像头"},
    {"#DEVICESETTING_TEST_ANIMATION", "Test the animation", "检测动画教材"},
    {"#DEVICESETTING_PLEASE_WATCH_ANIMATION_SHOW", "Is the video playing normally?", "请观看演示动画，播放是否正常？"},
    {"#DEVICESETTING_ANIMATION_SHOW_OK", "Normal play", "正常播放"},
    {"#DEVICESETTING_ANIMATION_SHOW_FAILED", "Can't play", "无法播放"},
    {"#DEVICESETTING_TIP_GPU_TURNED_OFF", "The system detects that your GPU has been turned off and cannot check the animation. After clicking the \"Turn on GPU\" button, the QZ client will be restarted automatically, and then retest.", "系统检测到你的GPU已关闭，将无法继续检测动画教材。点击“打开GPU”按钮后将会自动重启QZ客户端，然后重新检测即可。"},
    {"#DEVICESETTING_OPEN_GPU_TEXT", "Turn on GPU", "打开GPU"},
    {"#TIP_TITLE", "Tip", "提示"},
    {"#TIP_CANCEL", "Cancel", "取消"},
    {"#TIP_CurNetWork", "Current network: %1", "当前网络：%1"},
    {"#TIP_UNknow", "unknown", "未知"},
    {"#TIP_Good", "good", "良好"},
    {"#TIP_normal", "normal", "一般"},
    {"#TIP_poor", "poor", "差"},
    {"#WELCOME", "Welcome", "欢迎来到Orvane！"},
    {"#CAN_HEAR_ME", "Can you hear me?", "能听到我的声音么？"},
    {"#SWITCH_NEW_DEVICE", "Switching new devices for you...", "切换设备中…"},
    {"#CAN_NOT_HEAR", "Can't hear me?", "听不到么？"},
    {"#SPEARKER_NORMAL", "Speaker is normal", "扬声器没有问题"},
    {"#SPEARKER_DO_NOT_WORK", "Speaker does't work", "扬声器无法正常工作"},
    {"#SAY_HELLO_TO_ME", "Say hello to me", "再对我说Hello"},
    {"#MICROPHONE_DO_NOT_WORK", "Microphone doesn't work", "麦克风无法正常工作"},
    {"#CAN_NOT_HEAR_YOU", "I cannot hear you", "听不到你的声音"},
    {"#VOICE_LIKE_THIS", "Your voice is like this", "老师听到你的声音是这样的"},
    {"#PALYING_VOICE", " Playing your voice", "正在播放你的声音"},
    {"#HOW_EFFECT", "How is the effect ?", "你对这个效果满意吗?"},
    {"#HEAR_YOU_NOW", "Wow, I can hear you now!", "老师听到你说话啦"},
    {"#OPEN_CAMERA", "Open your camera", "请开启摄像头"},
    {"#CAMERA_NORMAL", "Camera is normal", "摄像头没有问题"},
    {"#CAMERA_DO_NOT_NORMAL", "Camera doesn\u2019t work.", "摄像头无法正常工作"},
    {"#DEVICESETTING_SPEAKER_TEXT", "Speaker", "扬声器"},
    {"#DEVICESETTING_MICROPHONE_TEXT", "Microphone", "麦克风"},
    {"#DEVICESETTING_VIDEO_TEXT", "Camera", "摄像头"},
    {"#DEVICESETTING_ANIMATION_TEXT", "Animation", "动画教材"},
    {"#DEVICESETTING_START_DETECT_TIP", "We will check your speaker, microphone, camera and the animation", "我们将对你的扬声器、麦克风、摄像头和动画教材进行检测"},
    {"#TIP_START_DETERCT", "Start Detection", "开始检测"},
    {"#TIP_CheckFast", "Advanced", "高级设置"},
    {"#TIP_noProblem", "Congratulations, you have passed all the detection, you can go to class normally.", "恭喜你通过了全部设备检测，你可以正常上课了"},
    {"#TIP_GPU_Problem2", "You have passed detect.If your client can't display the class schedule normally or the page has a black screen, flickering, etc, please turn off \"GPU\" in the menu-system settings.", "你已通过三项常规设备检测，设备已符合上课标准。如果你的客户端无法正常显示课表或页面出现黑屏、闪烁等情况，请在菜单--系统设置里关闭“GPU”即可。"},
    {"#TIP_Problem", "Sorry, the device test failed, which may affect normal go in class, please change to another device and retest.", "抱歉，设备检测未通过，可能会影响正常上课，请更换一台设备或重新检测。"},
    {"#TIP_Btngoback", "Return", "返回上课"},
    {"#TIP_Btnrecheck", "Retest", "重新检测"},
    {"#MORE_DEVICE_CAN_USE", "You still have more than one device available", "你还有多个设备可用"},
    {"#GO_CHECK", "Check", "去看看"},
    {"#QUICKDETECTTEXT_TIP_NODETECT", "Not detected", "未检测"},
    {"#QUICKDETECTTEXT_DEVICEERROR", "Device exception", "设备异常"},
    {"#QUICKDETECTTEXT_DEVICENAMAL", "Device is normal", "设备正常"},
    {"#DEVICESETTING_QUICK_S1", " When testing, select whether you can hear the sound.", "检测时，请选择能否听到声音。"},
    {"#DEVICESETTING_QUICK_S2", "If selecting \u201cYes\u201d, the device is normal. If selecting \u201cNo\u201d, the device is abnormal.", "选择能，设备正常；选择不能，设备异常。"},
    {"#DEVICESETTING_QUICK_P1", "When testing, please talk into the microphone. ", "检测时，请对着麦克风说话。"},
    {"#DEVICESETTING_QUICK_P2", "The system will give the test results after 10 seconds.", "10秒后，系统将给出检测结果。"},
    {"#DEVICESETTING_QUICK_V1", "When testing, please keep camera opened.", "检测时，开启摄像头。"},
    {"#DEVICESETTING_QUICK_V2", "If selecting \u201cYes\u201d, the device is normal. If selecting \u201cNo\u201d, the device is abnormal.", "选择能，设备正常；选择不能，设备异常。"},
    {"#TIP_AUDIO_PLAYING", "Playing...", "音频播放中..."},
    {"#DEVICESETTING_DEVICE_QUICK_TEST_GPU_CORRECT_TIP", "Passed detect", "检测通过"},
    {"#DEVICESETTING_DEVICE_QUICK_TEST_GPU_PROBLEM_TIP", "Failed to detect, may not be able to attend the anim course", "检测失败，可能无法上动画教材课程"},
    {"#QUICKDETECTTEXT_ISDEFAULT", "Default Device", "默认设备"},
    {"#QUICKDETECTTEXT_SETDEFAULT", "Set Default", "设为默认设备"},
    {"#DEFAULT_DETECTING_10", "Checking 10", "检测中 10"},
    {"#QUICKDETECTTEXT_DETECTING_TIMER", "Checking %1", "检测中 %1"},
    // The new device setting dialog (its other texts are the classic one's).
    {"#MIC_SELECT", "Select microphone", "选择麦克风"},
    {"#MIC_VOLUME_SELECT", "Adjust volume", "调整音量"},
    {"#MIC_TEST_TITLE", "Microphone test", "麦克风测试"},
    {"#MIC_TEST_START", "Test", "测试"},
    {"#MIC_TEST_STOP", "Stop", "停止"},
    {"#SPEAKER_SELECT", "Select speakers", "选择扬声器"},
    {"#SPEAKER_VOLUME_SELECT", "Adjust volume", "调整音量"},
    {"#SPEAKER_TEST_TITLE", "Speaker test", "扬声器测试"},
    {"#SPEAKER_TEST_START", "Test", "测试"},
    {"#SPEAKER_TEST_STOP", "Stop", "停止"},
    {"#ai_denoise", "AI noise reduction", "AI降噪"},
    {"#CAMERA_SELECT", "Select camera", "摄像头选择"},
    {"#LR_MIRROR", "Flip left and right", "左右翻转"},
    {"#TB_MIRROR", "Flip upside down", "上下反转"},
    {"#capture_camera_way", "Camera collection method", "摄像头采集方式"},
    {"#cam_capture_channel1", "Channel One", "通道一"},
    {"#cam_capture_channel2", "Channel Two", "通道二"},
    {"#DEVICESETTING_DEVICE_AUDIO_TEXT", "Voice", "语音"},
    {"#DEVICESETTING_DEVICE_CAMERA_TEXT", "Camera", "摄像头"},
    {"#DEVICESETTING_DEVICE_PERFORMANCE_TEXT", "Performance", "性能"},
    {"#DEVICESETTING_CANCLE_BTN", "Cancel", "取消"},
    {"#DEVICESETTING_SURE_BTN", "OK", "确定"},
    // The performance test page.
    {"#OMNIPERF_START_TEST", "Start", "开始"},
    {"#OMNIPERF_STOP_TEST", "Stop", "停止"},
    {"#OMNIPERF_CPU_SSCORE", "Cpu Score\xEF\xBC\x9A", "CPU得分\xEF\xBC\x9A"},
    {"#OMNIPERF_DISK_SSCORE", "Disk Score\xEF\xBC\x9A", "磁盘得分\xEF\xBC\x9A"},
    {"#OMNIPERF_HTML5_SSCORE", "Html5 Score\xEF\xBC\x9A", "Html5得分\xEF\xBC\x9A"},
    {"#OMNIPERF_COCOS_SSCORE", "Cocos Score\xEF\xBC\x9A", "Cocos得分\xEF\xBC\x9A"},
    {"#OMNIPERF_TEST_COMPLETED", "Test Completed\xEF\xBC\x81", "测试完成\xEF\xBC\x81"},
};
// clang-format on

const QHash<QByteArray, const Entry*>& Table()
{
    // The lambda runs once, on the first call, and later calls return the same hash. Its entries
    // point into kTexts, which is constant and never moves, so the pointers stay valid.
    static const QHash<QByteArray, const Entry*> table = [] {
        QHash<QByteArray, const Entry*> t;
        for (const Entry& e : kTexts) {
            // The hash compares the contents of the key and not its address, so a caller's own
            // literal matches. Inserting a key again replaces the earlier value: if two rows
            // shared a key, the later one would win without any warning, so look for an existing
            // row before adding one.
            t.insert(QByteArray(e.key), &e);
        }
        return t;
    }();
    return table;
}

} // namespace

namespace devicetexts {

// The context affects the catalogue stage only; the table is shared by all contexts. For example,
// with no catalogue entry for "#MIC_TEST_STOP" and the language set to English, translate returns
// the key, the table supplies the row, and the result is "Stop". With a catalogue entry, its text
// is returned and neither the table nor the configuration is consulted.
QString Text(const char* context, const char* key)
{
    const QString translated = QCoreApplication::translate(context, key);
    // Qt reports a missing translation by returning the source text, so equality with the key is
    // the only sign of a miss. A catalogue entry whose translation is the key itself is therefore
    // treated as missing too. The Latin-1 comparison fits because the keys are plain ASCII.
    if (translated != QLatin1String(key)) {
        return translated;
    }
    // The explicit nullptr default marks an unknown key.
    const Entry* entry = Table().value(QByteArray(key), nullptr);
    if (entry == nullptr) {
        // At this point the string still equals the key, so this is the fallback that shows the
        // key itself.
        return translated;
    }
    // Read on each lookup that gets this far, so a changed language takes effect with the next
    // call. Text that a widget has already been given stays as it is until the widget asks again.
    const int lang = ConfigManager::GetInstance()->GetLangType();
    // The Hong Kong and Taiwan settings share the one Chinese column with the mainland setting.
    // Every other language value gets English, including any added later, unless it is listed
    // here.
    const bool chinese = lang == LANG_CN || lang == LANG_ZH_HK || lang == LANG_ZH_TW;
    return QString::fromUtf8(chinese ? entry->cn : entry->en);
}

} // namespace devicetexts
