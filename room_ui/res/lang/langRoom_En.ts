<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CommonWebWidget</name>
    <message>
        <source>#button_book_a_lesson_goback_tip</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>#MIN_FRAME_TEXT</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>#MAX_FRAME_TEXT</source>
        <translation>Maximise</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Preview submission</source>
        <translation>Preview submission</translation>
    </message>
    <message>
        <source>Give up recording</source>
        <translation>Give up recording</translation>
    </message>
</context>
<context>
    <name>VirtualBkSetting</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Virtual background</source>
        <translation>Virtual background</translation>
    </message>
</context>
<context>
    <name>VideoWindow</name>
    <message>
        <source>#STRING_VIDEO_WAIT_STUDENT</source>
        <translation>Waiting for the student</translation>
    </message>
    <message>
        <source>#STRING_VIDEO_WAIT_TEACHER</source>
        <translation>Waiting for the teacher</translation>
    </message>
    <message>
        <source>#STRING_VIDEO_STREAM_MISSING</source>
        <translation>No picture has come from this member; reconnecting the video...</translation>
    </message>
    <message>
        <source>#STRING_VIDEO_NO_ENGINE</source>
        <translation>No audio or video engine of this class could be started on this computer: the others can neither see nor hear you. Restart the program; if this stays, reinstall it.</translation>
    </message>
    <message>
        <source>#STRING_AUDIO_MODE</source>
        <translation>Audio only</translation>
    </message>
</context>
<context>
    <name>AVChangeMaskWnd</name>
    <message>
        <source>#TIP_AUDIOCHANNEL_CHOOSE</source>
        <translation>Selecting the right audio channel, please wait ...</translation>
    </message>
</context>
<context>
    <name>ModelChatBase</name>
    <message>
        <source>#TIP_SENDIMAGE_DISABLE_TOAST</source>
        <translation>Sending pictures is disabled</translation>
    </message>
    <message>
        <source>#TIP_SENSITIVE_TOAST</source>
        <translation>Your message contains sensitive content and was not sent</translation>
    </message>
    <message>
        <source>#TIP_CHAT_FORBIDDEN_TOAST</source>
        <translation>You can't send messages now</translation>
    </message>
    <message>
        <source>#TIP_SDKSWITCH_SWITCHING</source>
        <translation>Switching the audio and video line...</translation>
    </message>
    <message>
        <source>#TIP_SDKSWITCH_SWITCHED_SUC</source>
        <translation>The audio and video line was switched</translation>
    </message>
    <message>
        <source>#TIP_SDKSWITCH_SWITCHED_FAIL</source>
        <translation>Switching the audio and video line failed</translation>
    </message>
    <message>
        <source>#TipReconnecting</source>
        <translation>Reconnecting...</translation>
    </message>
    <message>
        <source>#TipReconnectSuccess</source>
        <translation>Reconnected</translation>
    </message>
    <message>
        <source>#TipReconnectFailed</source>
        <translation>Reconnecting failed</translation>
    </message>
</context>
<context>
    <name>ViewChatBase</name>
    <message>
        <source>#TIP_SENSITIVE_TOAST</source>
        <translation>Your message contains sensitive content and was not sent</translation>
    </message>
    <message>
        <source>#SAVE_FILE</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>#TIP_NOT_NAMED_FILE</source>
        <translation>Unnamed file...</translation>
    </message>
</context>
<context>
    <name>ChatEdit</name>
    <message>
        <source>#TIP_STUDENT_FORBID_TIP</source>
        <translation>Can't send a message under muted mode</translation>
    </message>
    <message>
        <source>#TIP_FILE_TOO_LARGE</source>
        <translation>The file is too large to insert</translation>
    </message>
    <message>
        <source>#UNDO</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>#REDO</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>#SELECT_ALL</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>#COPY</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>#CUT</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>#PASTE</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>#DELETE</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>ModelPrivateChat</name>
    <message>
        <source>#TIP_PRIVATE_CHAT_FAILED</source>
        <translation>The message to the teacher could not be sent</translation>
    </message>
</context>
<context>
    <name>ViewPrivateChat</name>
    <message>
        <source>#tell_all_user_</source>
        <translation>Visible to Everyone</translation>
    </message>
    <message>
        <source>#tell_private_chat_</source>
        <translation>Visible to Teacher Only</translation>
    </message>
</context>
<context>
    <name>ChatToolFrame</name>
    <message>
        <source>#HyperTranslate</source>
        <translation>HyperTranslate</translation>
    </message>
    <message>
        <source>ONLY_SEE_TEACHER</source>
        <translation>Only See Teacher</translation>
    </message>
    <message>
        <source>#FORBIDDEN_ALL</source>
        <translation>Forbidden All</translation>
    </message>
</context>
<context>
    <name>MediaToolBar1VMv</name>
    <message>
        <source>NON_SWITCH_MICROPHONE</source>
        <translation>Not allowed, teacher&apos;s controlling</translation>
    </message>
</context>
<context>
    <name>MediaManager</name>
    <message>
        <source>#MIC_VOLUME_LOW</source>
        <translation>The current microphone volume is low. Please check the microphone device.</translation>
    </message>
    <message>
        <source>#CLOSE_CAMERA_STU_TIP</source>
        <translation>Next your Course Consultant will have a call with you.
The camera is off and let&apos;s get started!</translation>
    </message>
    <message>
        <source>#TIP_OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>WallVideoManager</name>
    <message>
        <source>#TIP_TITLE</source>
        <translation>Tip</translation>
    </message>
    <message>
        <source>#TIP_WALLVIDEO_STRING_MAX_COUNT</source>
        <translation>At most %1 videos can be on the whiteboard.</translation>
    </message>
    <message>
        <source>#TIP_COMFIRM</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>#TIP_CANCEL</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VideoOffWallTipWnd</name>
    <message>
        <source>#TIP_DRAG_WALLVIDEO</source>
        <translation>Drop the video here to take it off the whiteboard</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>#TIP_AVMONITOR_Memory</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>#CIRCLE_TIP_DELAY</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>#CIRCLE_TIP_LOSS</source>
        <translation>Loss</translation>
    </message>
    <message>
        <source>TIP_INTELLISENSE_CAMERA_ERR</source>
        <translation>Can't find your camera.</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_CAMERA_CLOSE</source>
        <translation>Your camera is close , please open</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_MIC_LOW</source>
        <translation>Your microphone volume is low</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_MIC_ERR</source>
        <translation>Can't find your microphone.</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_MIC_MUTE</source>
        <translation>Your microphone is mute , please unmute</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_SPEAKER_LOW</source>
        <translation>Your speaker volume is low</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_SPEAKER_MUTE</source>
        <translation>Your speaker is mute , please unmute</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_CPU_HIGH</source>
        <translation>Your CPU usage is high </translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_MEMORY_HIGH</source>
        <translation>Your memory usage is high</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_NETWORK_ERR</source>
        <translation>Your network is unstable.</translation>
    </message>
    <message>
        <source>#TIP_INTELLISENSE_RECONN_NETWORK</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>##TIP_INTELLISENSE_NETWORK_DISCONN</source>
        <translation>Your network is disconnected. </translation>
    </message>
    <message>
        <source>#TIP_RECONNECT_SDK_SUCCEED</source>
        <translation>The audio and video reconnected.</translation>
    </message>
    <message>
        <source>#TIP_RECONNECT_SDK_FAILED</source>
        <translation>The audio and video could not reconnect.</translation>
    </message>
    <message>
        <source>#TIP_SWITCH_SDK_SUCCEED</source>
        <translation>The audio and video channel was switched.</translation>
    </message>
    <message>
        <source>#TIP_SWITCH_SDK_FAILED</source>
        <translation>The audio and video channel could not be switched.</translation>
    </message>
    <message>
        <source>#CLASS_TellStudent</source>
        <translation>Tell Student</translation>
    </message>
    <message>
        <source>#CLASS_TellTeacher</source>
        <translation>Tell Teacher</translation>
    </message>
</context>
<context>
    <name>TranslateInputWidget</name>
    <message>
        <source>#translateEditTip</source>
        <translation>please input text for translation</translation>
    </message>
    <message>
        <source>#Translate</source>
        <translation>Translate</translation>
    </message>
</context>
<context>
    <name>ViewScreenSharing1V1</name>
    <message>
        <source>#TIP_COMFIRM</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>#TIP_OPEN_CAMERA</source>
        <translation>Please open your camera before sharing the screen.</translation>
    </message>
    <message>
        <source>#start_screen_sharing</source>
        <translation>Share screen</translation>
    </message>
</context>
<context>
    <name>ViewScreenSharingBase</name>
    <message>
        <source>#TIP_COMFIRM</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>#TIP_OPEN_CAMERA</source>
        <translation>Please open your camera before sharing the screen.</translation>
    </message>
    <message>
        <source>#start_screen_sharing</source>
        <translation>Share screen</translation>
    </message>
    <message>
        <source>#stop_screen_sharing</source>
        <translation>Stop sharing</translation>
    </message>
</context>
<context>
    <name>ViewQZPMediaBase</name>
    <message>
        <source>#TIP_QZP_VIDEO_DOWNLOADING_TOAST</source>
        <translation>The video is still downloading, please try again later.</translation>
    </message>
    <message>
        <source>#TIP_QZP_STU_VIDEO_DOWNLOADING_TOAST</source>
        <translation>The student's video is still downloading, please try again later.</translation>
    </message>
</context>
<context>
    <name>DecorateItemsWindow</name>
    <message>
        <source>#DecorateWndTitleName</source>
        <translation>Mapping</translation>
    </message>
</context>
<context>
    <name>ViewVideoDecorate</name>
    <message>
        <source>#TIP_STICKER</source>
        <translation>Stickers</translation>
    </message>
</context>
<context>
    <name>ViewClickerBase</name>
    <message>
        <source>TIP_CAPTION_CLICKER_TEXT</source>
        <translation>Clicker</translation>
    </message>
</context>
<context>
    <name>ViewToolBase</name>
    <message>
        <source>#TIP_CAPTION_TOOL_TEXT</source>
        <translation>Toolbox</translation>
    </message>
</context>
<context>
    <name>RoomControllerBase</name>
    <message>
        <source>#CAMERA_OPEN_SUCCESS</source>
        <translation>Camera opened successfully</translation>
    </message>
    <message>
        <source>#CAMERA_OPEN_FAILED</source>
        <translation>Failed to open the camera. Please check that the device is working properly.</translation>
    </message>
    <message>
        <source>#MIC_OPEN_SUCCESS</source>
        <translation>Microphone opened successfully</translation>
    </message>
    <message>
        <source>#MIC_OPEN_FAILED</source>
        <translation>Failed to open the microphone. Please check that the device is working properly.</translation>
    </message>
</context>
<context>
    <name>ModelCourseOverTimeBase</name>
    <message>
        <source>#TIP_TITLE</source>
        <translation>Tip</translation>
    </message>
    <message>
        <source>#TIP_STAY_LONG_TIME</source>
        <translation>You have stayed in the classroom long after the class ended. Please leave the classroom.</translation>
    </message>
    <message>
        <source>#TIP_IKNOW</source>
        <translation>I know</translation>
    </message>
</context>
<context>
    <name>ToolBarWidget</name>
    <message>
        <source>#chinese_chess</source>
        <translation>Chinese chess</translation>
    </message>
    <message>
        <source>#go_game</source>
        <translation>Go</translation>
    </message>
</context>
<context>
    <name>ViewCaptionBase</name>
    <message>
        <source>#TITLE_WINDOW_TEXT</source>
        <translation>Tavlo Classroom</translation>
    </message>
</context>
<context>
    <name>RoomCaptionFrame</name>
    <message>
        <source>#key_effect_enter_title</source>
        <translation>Beauty</translation>
    </message>
    <message>
        <source>#MIN_ROOM_TEXT</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>#MAX_ROOM_TEXT</source>
        <translation>Maximise</translation>
    </message>
    <message>
        <source>#RESTORE_ROOM_TEXT</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>#CLOSE_ROOM_TEXT</source>
        <translation>Leave the classroom</translation>
    </message>
</context>
<context>
    <name>ViewTechSupportBase</name>
    <message>
        <source>#CLASS_HELP_TEXT</source>
        <translation>Class help</translation>
    </message>
</context>
<context>
    <name>CustomServiceWnd</name>
    <message>
        <source>#CLOSE_HELP_TEXT</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>MediaToolBarBase</name>
    <message>
        <source>#TOOLBAR_ZOOM_IN</source>
        <translation>Enlarge the video</translation>
    </message>
    <message>
        <source>#TOOLBAR_ZOOM_OUT</source>
        <translation>Back to the normal size</translation>
    </message>
    <message>
        <source>#TOOLBAR_MIC_ON</source>
        <translation>Microphone on</translation>
    </message>
    <message>
        <source>#TOOLBAR_MIC_OFF</source>
        <translation>Microphone off</translation>
    </message>
    <message>
        <source>#TOOLBAR_CAMERA_ON</source>
        <translation>Camera on</translation>
    </message>
    <message>
        <source>#TOOLBAR_CAMERA_OFF</source>
        <translation>Camera off</translation>
    </message>
    <message>
        <source>#TOOLBAR_CLEAR_BEAUTY</source>
        <translation>Turn the beauty effects off</translation>
    </message>
    <message>
        <source>#TOOLBAR_STARS</source>
        <translation>Stars</translation>
    </message>
    <message>
        <source>#TOOLBAR_BEAUTY</source>
        <translation>Beauty</translation>
    </message>
    <message>
        <source>#TOOLBAR_VIRTUAL_BACKGROUND</source>
        <translation>Virtual background</translation>
    </message>
    <message>
        <source>#TOOLBAR_NOISE_REDUCTION</source>
        <translation>Noise reduction</translation>
    </message>
</context>
<context>
    <name>ChannelWidget</name>
    <message>
        <source>#CHANNEL_SIGNAL_TEXT</source>
        <translation>Network signal</translation>
    </message>
</context>
<context>
    <name>ViewVolumeBase</name>
    <message>
        <source>#SPEAKER_VOLUME_TEXT</source>
        <translation>Speaker volume</translation>
    </message>
</context>
<context>
    <name>ChatFrame</name>
    <message>
        <source>#CHAT_SEND_TEXT</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>#CHAT_TRANSLATE_TEXT</source>
        <translation>Translate</translation>
    </message>
    <message>
        <source>#CHAT_PRIVATE_TEXT</source>
        <translation>Private chat</translation>
    </message>
</context>
</TS>
