<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
    <context>
        <name>RoomDialog1V1</name>
        <message>
            <source>#TIP_LEAVEROOM</source>
            <translation>Your course has not yet ended. If you exit the classroom at this moment, it will be considered as early leave. You will face a fine.</translation>
        </message>
        <message>
            <source>#TIP_LEAVE_THE_ROOM</source>
            <translation>Leave</translation>
        </message>
        <message>
            <source>#TIP_STAY_IN_THE_ROOM</source>
            <translation>Stay</translation>
        </message>
    </context>
    <context>
        <name>ModelChat1V1</name>
        <message>
            <source>#TIP_STRING_ENTER_CLASSROOM_HISTORY</source>
            <translation> enter classroom</translation>
        </message>
        <message>
            <source>#TIP_STRING_LEAVE_CLASSROOM_HISTORY</source>
            <translation> leave classroom</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>#TIP_CC</source>
            <translation>Course Consultant</translation>
        </message>
        <message>
            <source>#TIP_CRIT</source>
            <translation>CRIT</translation>
        </message>
        <message>
            <source>#SUPPORT_HELP</source>
            <translation>Class Help</translation>
        </message>
        <message>
            <source>#SUPPORT_REBOOT_LABEL_FORSTU</source>
            <translation>Audio/video, materials, or chat issues</translation>
        </message>
        <message>
            <source>#SUPPORT_REBOOT_LABEL_FORTEA</source>
            <translation>Issues with audio/video, course materials, or chat</translation>
        </message>
        <message>
            <source>#SUPPORT_QUESTION_LABEL</source>
            <translation>FAQs &amp; Support</translation>
        </message>
        <message>
            <source>#DYNAMICMATERIALUSING_TEXT</source>
            <translation>Dynamic Material is in using.</translation>
        </message>
        <message>
            <source>#FORCECHANGEPDF_TIP</source>
            <translation>If Dynamic Material is not loading, you can switch to PDF Material irreversibly.</translation>
        </message>
        <message>
            <source>#USEPDF_TIP</source>
            <translation>You're using PDF Material. It can not be switched to Dynamic Material in this class.</translation>
        </message>
    </context>
    <context>
        <name>TechSupportWnd</name>
        <message>
            <source>#SUPPORT_REBOOT_BTN_TEXT</source>
            <translation>Reconnect</translation>
        </message>
        <message>
            <source>#SUPPORT_QUESTION_BTN_TEXT</source>
            <translation>Help</translation>
        </message>
        <message>
            <source>#RECONNECT_TIP_PAGE_TITLE</source>
            <translation>Reconnect</translation>
        </message>
        <message>
            <source>#RECONNECT_TIP_PAGE_CONTENT</source>
            <translation>Reconnect may fix audio/video, materials, or chat issues. Your class will continue. Continue?</translation>
        </message>
        <message>
            <source>#RECONNECT_TIP_PAGE_CANCLE</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>#RECONNECT_TIP_PAGE_RECONNECT</source>
            <translation>Reconnect</translation>
        </message>
        <message>
            <source>#SUPPORT_CLOSE_TEXT</source>
            <translation>Close</translation>
        </message>
    </context>
    <context>
        <name>TeacherSubstituteWnd</name>
        <message>
            <source>#ORI_NAME_TIP</source>
            <translation>本节课的%1老师无法来上课</translation>
        </message>
        <message>
            <source>#NOW_NAME_TIP</source>
            <translation>%1老师为您上课</translation>
        </message>
        <message>
            <source>#CHOOSE_TIP</source>
            <translation>请允许其他优质老师为您继续上课</translation>
        </message>
        <message>
            <source>#AGREE</source>
            <translation>允许</translation>
        </message>
        <message>
            <source>#DISAGREE</source>
            <translation>不允许</translation>
        </message>
        <message>
            <source>#CHECKBOX_TEXT</source>
            <translation>选择允许，之后默认设置为自动代课（减少您的等待时间）</translation>
        </message>
        <message>
            <source>#LOADING_TIP</source>
            <translation>正在寻找老师......</translation>
        </message>
        <message>
            <source>#LOADING_DISAGREE_TIP</source>
            <translation>正在处理......</translation>
        </message>
        <message>
            <source>#ERROR_TIP</source>
            <translation>暂时无法响应，请尝试退出教室重进</translation>
        </message>
        <message>
            <source>#CLOSE_TIP</source>
            <translation>%1s 关闭提示</translation>
        </message>
        <message>
            <source>#RESTART_TIP</source>
            <translation>%1s 重启教室</translation>
        </message>
        <message>
            <source>#CANNOT_FIND_TIP</source>
            <translation>非常抱歉~ 没有找到适合您的老师</translation>
        </message>
        <message>
            <source>#DEFAULT_COST_TIP</source>
            <translation>已将本节课消耗的财富退还</translation>
        </message>
        <message>
            <source>#DEFAULT_RETURN_TIP</source>
            <translation>如不允许将会退还财富</translation>
        </message>
        <message>
            <source>#POINT_COST_TIP</source>
            <translation>已将本节课消耗的次卡退还</translation>
        </message>
        <message>
            <source>#POINT_RETURN_TIP</source>
            <translation>如不允许将退还次卡</translation>
        </message>
        <message>
            <source>#PRI_COST_TIP</source>
            <translation>已将本节课消耗的课时退还</translation>
        </message>
        <message>
            <source>#PRI_RETURN_TIP</source>
            <translation>如不允许将会退还课时</translation>
        </message>
        <message>
            <source>#MONTH_COST_TIP</source>
            <translation>您可继续预约当天课程，如不再预约，\r\n系统将在次日为您延长1天有效期</translation>
        </message>
        <message>
            <source>#MONTH_RETURN_TIP</source>
            <translation>如不允许将会在次日延长1天有效期</translation>
        </message>
        <message>
            <source>#1V2_COST_TIP</source>
            <translation>已将本节课消耗的课数退还</translation>
        </message>
        <message>
            <source>#1V2_RETURN_TIP</source>
            <translation>如不允许将会退还课数</translation>
        </message>
    </context>
    <context>
        <name>ModelCourseSubstitute1V1</name>
        <message>
            <source>#TIP_1VM_CHANGETEA_OLD</source>
            <translation>Your lesson at %1 has been subbed as you were not online in the QZ room.</translation>
        </message>
        <message>
            <source>#TIP_CANCELSUBSCRIBE</source>
            <translation>Your lesson at %1 has been cancelled. You may leave the QZ room.</translation>
        </message>
        <message>
            <source>#TIP_1VM_CHANGETEA_AFTER_OLD</source>
            <translation>Automatically Quit</translation>
        </message>
        <message>
            <source>#TIP_1VM_CHANGETEA_STU</source>
            <translation>Your lesson at %1 has been transferred the other teacher successfully.</translation>
        </message>
        <message>
            <source>#TIP_1VM_CHANGETEA_AFTER_STU</source>
            <translation>Automatically Reenter</translation>
        </message>
        <message>
            <source>#TIP_COMFIRM</source>
            <translation>Confirm</translation>
        </message>
    </context>
    <context>
        <name>ViewDynamicMaterialTeacher1V1</name>
        <message>
            <source>#TIP_TITLE</source>
            <translation>Tip</translation>
        </message>
        <message>
            <source>#TIP_FORCE_CHNAGE_PDF_MB</source>
            <translation>Are you sure to switch material to PDF version? It can't be switched back for this class.</translation>
        </message>
        <message>
            <source>#TIP_COMFIRM</source>
            <translation>Confirm</translation>
        </message>
        <message>
            <source>#TIP_CANCEL</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>#DYNAMIC_MATERIAL_TIP</source>
            <translation>Switch the material</translation>
        </message>
    </context>
    <context>
        <name>ModelDynamicMaterialTeacher1V1</name>
        <message>
            <source>#TIP_TITLE</source>
            <translation>Tip</translation>
        </message>
        <message>
            <source>#TIP_ForceChangePdfFailed</source>
            <translation>Switching failed, please try again later.</translation>
        </message>
        <message>
            <source>#TIP_COMFIRM</source>
            <translation>Confirm</translation>
        </message>
    </context>
    <context>
        <name>CCSwitchMaterialItem</name>
        <message>
            <source>#PreachMaterial</source>
            <translation>Lecture Materials</translation>
        </message>
        <message>
            <source>#TeachMaterial</source>
            <translation>Textbooks</translation>
        </message>
        <message>
            <source>#cur_material</source>
            <translation>Current Textbooks</translation>
        </message>
        <message>
            <source>#SwitchMaterialBtn</source>
            <translation>Switch Textbooks</translation>
        </message>
    </context>
</TS>
