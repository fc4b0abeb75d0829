<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>SystemConfigurationWidget</name>
    <message><source>#SYSTEM_SETTING</source><translation>System Setting</translation></message>
    <message><source>#SYS_CONFIG_TITLE</source><translation>System Setting</translation></message>
    <message><source>#SYS_CONFIG_LOGIN</source><translation>Login</translation></message>
    <message><source>#AUTO_START_CHECK</source><translation>Start automatically when the computer starts</translation></message>
    <message><source>#SYS_CONFIG_TIPS</source><translation>Reminders</translation></message>
    <message><source>#Subscribe_Course_Play_Audio</source><translation>Reminder tone for successful appointment</translation></message>
    <message><source>#SYS_CONFIG_PROTECT_EYE</source><translation>Protect Eyes</translation></message>
    <message><source>#SysConfig_FBEnable</source><translation>ON</translation></message>
    <message><source>#SysConfig_FBDisable</source><translation>OFF</translation></message>
    <message><source>#SYS_CONFIG_LANGUAGE</source><translation>Language</translation></message>
    <message><source>#LANGUAGE_TIP_LABEL</source><translation>Reboot to take effect</translation></message>
    <message><source>#SYS_CONFIG_GPU</source><translation>GPU</translation></message>
    <message><source>#GPU_OPEN_RADIO</source><translation>Open GPU</translation></message>
    <message><source>#GPU_CLOSE_RADIO</source><translation>Close GPU</translation></message>
    <message><source>#GPU_TIP_ONE_LABEL</source><translation>GPU acceleration can improve page rendering performance. If your client page is abnormal due to graphics card compatibility, please try to turn off GPU acceleration</translation></message>
    <message><source>#GPU_TIP_TWO_LABEL</source><translation>Reboot to take effect</translation></message>
    <message><source>#SYS_CONFIG_VIDEO_SHOW</source><translation>Own Video
         Effect</translation></message>
    <message><source>#HOR_MIRROR</source><translation>Horizontal mirror</translation></message>
    <message><source>#VER_MIRROR</source><translation>Vertical mirror</translation></message>
    <message><source>#SYS_CONFIG_CACHE</source><translation>Cache</translation></message>
    <message><source>#CLEAR_CACHE_BTN</source><translation>Clear</translation></message>
    <message><source>#CLEAR_CACHE_TIP</source><translation>Clear cache can fix the lesson list or material load failed or display error issue</translation></message>
    <message><source>#TIP_BYTE</source><translation>Byte</translation></message>
    <message><source>#LANGUAGE_CN_RADIO</source><translation>简体中文</translation></message>
    <message><source>#LANGUAGE_HK_RADIO</source><translation>繁體（香港）</translation></message>
    <message><source>#LANGUAGE_TW_RADIO</source><translation>繁體（臺灣）</translation></message>
    <message><source>#LANGUAGE_EN_RADIO</source><translation>English</translation></message>
    <message><source>#LANGUAGE_MS_RADIO</source><translation>Melayu</translation></message>
    <message><source>#LANGUAGE_TH_RADIO</source><translation>ภาษาไทย</translation></message>
    <message><source>#LANGUAGE_AR_RADIO</source><translation>بالعربية</translation></message>
    <message><source>#LANGUAGE_JA_RADIO</source><translation>日本語</translation></message>
    <message><source>#LANGUAGE_TR_RADIO</source><translation>Turkish</translation></message>
    <message><source>#LANGUAGE_VI_RADIO</source><translation>Tiếng Việt</translation></message>
    <message><source>#LANGUAGE_KO_RADIO</source><translation>한국어</translation></message>
    <message><source>#LANGUAGE_ES_RADIO</source><translation>Español</translation></message>
    <message><source>#LANGUAGE_PL_RADIO</source><translation>Polski</translation></message>
    <message><source>#LANGUAGE_PT_BR_RADIO</source><translation>Português (Brasil)</translation></message>
</context>
<context>
    <name>ClearCachePopWidget</name>
    <message><source>#SysConfig_Lang_AlertTip</source><translation>Reboot to take effect，Continue?</translation></message>
    <message><source>#SysConfig_Lang_AlertNo</source><translation>Reboot Later</translation></message>
    <message><source>#SysConfig_Lang_AlertYes</source><translation>Reboot Now</translation></message>
    <message><source>#SysConfig_Cache_AlertTip</source><translation>Reboot to take effect，Continue?</translation></message>
    <message><source>#SysConfig_Cache_AlertNo</source><translation>No</translation></message>
    <message><source>#SysConfig_Cache_AlertYes</source><translation>Yes</translation></message>
    <message><source>#SysConfig_Cache_Loading</source><translation>Cleaning...</translation></message>
    <message><source>#SysConfig_Cache_Complete</source><translation>Complete</translation></message>
    <message><source>#SysConfig_Cache_RebootNow</source><translation>Reboot soon</translation></message>
    <message><source>#TIP_BYTE</source><translation>Byte</translation></message>
</context>
<context>
    <name>MainFrame</name>
    <message><source>#QUIT</source><translation>Quit</translation></message>
    <message><source>#SWITCH_ACCOUNT</source><translation>Switch user</translation></message>
    <message><source>#TIP_CLOSE_PROGRAM</source><translation>You are currently in classroom, are you sure you want to exit?</translation></message>
    <message><source>#TIP_TITLE</source><translation>Tip</translation></message>
    <message><source>#TIP_COMFIRM</source><translation>OK</translation></message>
    <message><source>#TIP_CANCEL</source><translation>Cancel</translation></message>
    <message><source>#ENTER_ROOM_TIMEOUT</source><translation>Connection to classroom timed out. Please exit and try again.</translation></message>
    <message><source>#ENTER_ROOM_FAILED</source><translation>Failed to enter the classroom. Please exit and re-enter.</translation></message>
    <message><source>#NOTICE_OK</source><translation>OK</translation></message>
    <message><source>#NOTICE_CANCEL</source><translation>Cancel</translation></message>
    <message><source>#TIP_KICKED_CLASSROOM</source><translation>You're requested to log out.</translation></message>
    <message><source>#TIP_KICKED_LOGINOUT</source><translation>Login on other device, forced off! </translation></message>
    <message><source>#TIP_SWITCH_USER_IN_CLASS_PROGRAM</source><translation>You are currently in the classroom. Are you sure you want to log out of the current account and switch to another account?</translation></message>
    <message><source>#TIP_SWITCH_USER_PROGRAM</source><translation>Are you sure you want to log out of the current account and switch to other accounts?</translation></message>
</context>
<context>
    <name>BrowserCall::BrowserCallClient</name>
    <message><source>#TIP_SWITCH_ACCOUNT_CONTENT</source><translation>The account %1 used by you now is different from your CRM account. Please log in again after logging out.</translation></message>
    <message><source>#TIP_ACCOUNT_COMFIRM</source><translation>Got it</translation></message>
</context>
<context>
    <name>ClassManager</name>
    <message><source>#NOTICE_ALREADY_IN_CLASS</source><translation>You have other classrooms in class. If you need to enter this classroom, please close the previous classroom page before operation</translation></message>
    <message><source>#NOTICE_ALREADY_CLOSING_CLASS</source><translation>You have a classroom that is not completely closed. try again later</translation></message>
    <message><source>#NOTICE_ALREADY_IN_CLASS_AND_NEED_RESTART</source><translation>A classroom could not be closed. Please restart the program before entering another classroom.</translation></message>
</context>
<context>
    <name>CServiceCourseMgr</name>
    <message><source>#SWITCH_H5BOOK_TIP</source><translation>Switching the material…</translation></message>
    <message><source>#SWITCH_ERROR_TIP</source><translation>Course data error</translation></message>
    <message><source>#COURSE_CONFIG_DAMAGED_TIP</source><translation>Saved course settings were damaged; the defaults are used until new ones arrive.</translation></message>
</context>
<context>
    <name>PlaceholderRoom</name>
    <message><source>#PLACEHOLDER_ROOM_LEAVE</source><translation>Leave the classroom</translation></message>
    <message><source>#PLACEHOLDER_ROOM_ENGINE_WAIT</source><translation>Audio and video: connecting…</translation></message>
    <message><source>#PLACEHOLDER_ROOM_ENGINE_IN</source><translation>Audio and video: engine %1 in the class</translation></message>
    <message><source>#PLACEHOLDER_ROOM_ENGINE_FAILED</source><translation>Audio and video could not start: engine %1 could not enter the class. Check your network, then leave and enter the class again (code %2).</translation></message>
</context>
<context>
    <name>DemoClassWidget</name>
    <message><source>Create a Mock Classroom</source><translation>Create a Mock Classroom</translation></message>
</context>
<context>
    <name>OutClassPage</name>
</context>
<context>
    <name>CServiceUpdateManager</name>
    <message><source>#BTN_TEXT_CANCEL</source><translation>cancel</translation></message>
    <message><source>#BTN_TEXT_UPDATE_NOW</source><translation>Update now</translation></message>
    <message><source>#CHECK_VERSION</source><translation>Version </translation></message>
    <message><source>#NEED_UPDATE</source><translation>detected, need to update to version</translation></message>
    <message><source>#CUR_VERSION</source><translation>Current version</translation></message>
    <message><source>#NEW_VERSION</source><translation>This is the latest version.</translation></message>
    <message><source>#UPDATE_WND_TITLE</source><translation>Tavlo</translation></message>
    <message><source>#UPDATE_NOT_INSTALLED</source><translation>The new version was downloaded and checked, but this version of Tavlo cannot install it yet, so Tavlo stays open.</translation></message>
    <message><source>#UPDATE_NOT_STARTED</source><translation>The updater could not be started, so Tavlo stays open.</translation></message>
    <message><source>#UPDATE_NOT_COMPLETED</source><translation>The update could not be completed, so Tavlo stays open; try the update again later (code %1).</translation></message>
</context>
<context>
    <name>VerBackModel</name>
    <message><source>Sorry,data error.</source><translation>Sorry,data error.</translation></message>
</context>
<context>
    <name>LoginManager</name>
    <message><source>#NOTICE_INPUT_ACCOUNT</source><translation>Please enter your mobile phone number or email address</translation></message>
    <message><source>#NOTICE_INPUT_ACCOUNT_PW</source><translation>Please input a password</translation></message>
    <message><source>#NOTICE_INPUT_PHONE_NUMBER</source><translation>Please insert your registered phone number</translation></message>
    <message><source>#NOTICE_INPUT_PHONE_VCODE</source><translation>Please enter the correct verification code</translation></message>
    <message><source>#NOTICE_AGREEMENT</source><translation>Check and agree to the agreement below before you can continue to log in</translation></message>
    <message><source>#GET_VERIFICATION_CODE</source><translation>Get code</translation></message>
    <message><source>#RE_GET_VCODE</source><translation> seconds</translation></message>
</context>
<context>
    <name>QObject</name>
    <message><source>qz_login_load_tips_error_wifi</source><translation>The server cannot be reached. Please check your network and try again.</translation></message>
    <message><source>Sorry,data error.</source><translation>Sorry,data error.</translation></message>
    <message><source>Sorry,Phone or code error.</source><translation>Sorry,Phone or code error.</translation></message>
    <message><source>qz_login_phone_not_registered</source><translation>This phone number is not registered yet. Please register it first.</translation></message>
</context>
<context>
    <name>SvcStatusWidget</name>
    <message><source>#SVC_SERVER_CONNECTED_SUCCESS_TEXT</source><translation>Connected to the server</translation></message>
    <message><source>#SVC_SERVER_CONNECTED_FAILED_TEXT</source><translation>Connection lost; check your network. Code: </translation></message>
    <message><source>TIP_RECONNECT_FORMAT</source><translation>Reconnect (%1s)</translation></message>
</context>
<context>
    <name>MainSystemMenu</name>
    <message><source>#TIP_SYSMENU_UPDATE</source><translation>Check for updates</translation></message>
    <message><source>#TIP_SYSMENU_SYSCONFIG</source><translation>Settings</translation></message>
    <message><source>#TIP_SYSMENU_1V1DEMO</source><translation>Mock classroom</translation></message>
    <message><source>#TIP_SYSMENU_SWITCH</source><translation>Switch user</translation></message>
    <message><source>#TIP_SYSMENU_QUIT</source><translation>Quit</translation></message>
    <message><source>#TIP_SWITCH_USER_PROGRAM</source><translation>Are you sure you want to switch the user?</translation></message>
    <message><source>#TIP_SWITCH_USER_IN_CLASS_PROGRAM</source><translation>You are in a class. Switching the user closes the classroom. Continue?</translation></message>
    <message><source>#TIP_TITLE</source><translation>Tip</translation></message>
    <message><source>#TIP_COMFIRM</source><translation>OK</translation></message>
    <message><source>#TIP_CANCEL</source><translation>Cancel</translation></message>
</context>
<context>
    <name>MainCaptionFrame</name>
    <message><source>#PROTECT_EYES_MODE</source><translation>Eye protection</translation></message>
    <message><source>#key_effect_enter_title</source><translation>Beauty</translation></message>
    <message><source>#DEVICE_SETTING_TEXT</source><translation>Device settings</translation></message>
    <message><source>#REFRESH_TIME_TABLE_TEXT</source><translation>Refresh the timetable</translation></message>
    <message><source>#SYSTEM_MENU_TEXT</source><translation>Menu</translation></message>
    <message><source>#MIN_FRAME_TEXT</source><translation>Minimise</translation></message>
    <message><source>#MAX_FRAME_TEXT</source><translation>Maximise</translation></message>
    <message><source>#RESTORE_FRAME_TEXT</source><translation>Restore</translation></message>
    <message><source>#CLOSE_FRAME_TEXT</source><translation>Close</translation></message>
    <message><source>#TIP_TITLE</source><translation>Tip</translation></message>
    <message><source>#TIP_COMFIRM</source><translation>OK</translation></message>
    <message><source>#TIP_CLOSE_PROGRAM</source><translation>You are currently in classroom, please leave the class first.</translation></message>
    <message><source>#TIP_CLICK_DEVICE_CONTENT</source><translation>Please close the speech practice page before checking the devices.</translation></message>
</context>
<context>
    <name>VerBackMenu</name>
    <message><source>version rollback</source><translation>Back to the previous version</translation></message>
</context>
<context>
    <name>LoginPage</name>
    <message><source>qz_login_user_tea_enter</source><translation>I am a teacher</translation></message>
    <message><source>qz_login_user_stu_enter</source><translation>I am a student</translation></message>
    <message><source>#SELECT_COUNTRY_AND_COUNTRY</source><translation>select telephone area code</translation></message>
    <message><source>qz_login_title_stu</source><translation>Student Login</translation></message>
    <message><source>qz_login_title_tea</source><translation>Teacher Login</translation></message>
    <message><source>qz_login_type_phone_number</source><translation>Phone number</translation></message>
    <message><source>qz_login_stu_phone_number_tips</source><translation>Mobile number</translation></message>
    <message><source>qz_login_type_phone_password</source><translation>Password</translation></message>
    <message><source>qz_login_stu_password_import_tips</source><translation>Please enter password</translation></message>
    <message><source>qz_login_type_phone_otp</source><translation>Verification Code</translation></message>
    <message><source>qz_login_stu_otp_import_tips</source><translation>enter verification code</translation></message>
    <message><source>qz_login_type_phone_otp_send</source><translation>Get verification code</translation></message>
    <message><source>qz_login_auto_login</source><translation>Automatic Login</translation></message>
    <message><source>qz_login_phone_switch_otp</source><translation>Login by verification code</translation></message>
    <message><source>qz_login_phone_switch_password</source><translation>Login by password</translation></message>
    <message><source>qz_login_button_login</source><translation>Login</translation></message>
    <message><source>qz_login_type_account</source><translation>Account</translation></message>
    <message><source>qz_login_type_account_tips</source><translation>Please enter your account</translation></message>
    <message><source>qz_login_type_account_password</source><translation>Password</translation></message>
    <message><source>qz_login_type_account_password_tips</source><translation>Please enter password</translation></message>
    <message><source>#READ_AGREEMENT</source><translation>I have read and agree</translation></message>
    <message><source>#AGREEMENT_NAME_1</source><translation> "personal information protection policy" </translation></message>
    <message><source>#AGREEMENT_NAME_2</source><translation>and "user agreement"</translation></message>
</context>
<context>
    <name>UserAgreementWidget</name>
    <message><source>#BUTTON_AGREEN_CONTINUE</source><translation>Agree and continue</translation></message>
    <message><source>#NOT_AGREEN</source><translation>Decline</translation></message>
    <message><source>#AGREEMENT_EXIT</source><translation>Exit</translation></message>
    <message><source>#AGREEMENT_OK</source><translation>Agree</translation></message>
    <message><source>#AGREEMENT_TITLE</source><translation>User agreement</translation></message>
    <message><source>#AGREEMENT_CONTENT</source><translation>You need to agree to the user agreement to use this program. Agree now?</translation></message>
</context>
<context>
    <name>StackedContentWidget</name>
    <message><source>#skip_video</source><translation>Skip</translation></message>
    <message><source>#NOTICE_ALREADY_IN_CLASS</source><translation>You have other classrooms in class. If you need to enter this classroom, please close the previous classroom page before operation</translation></message>
</context>
</TS>
