<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MainFrame</name>
    <message><source>#QUIT</source><translation>quit</translation></message>
    <message><source>#SWITCH_ACCOUNT</source><translation>Switch account</translation></message>
    <message><source>#TIP_CLOSE_PROGRAM</source><translation>You are currently in classroom, are you sure you want to exit?</translation></message>
    <message><source>#TIP_TITLE</source><translation>Tip</translation></message>
    <message><source>#TIP_COMFIRM</source><translation>OK</translation></message>
    <message><source>#TIP_CANCEL</source><translation>Cancel</translation></message>
</context>
<context>
    <name>BrowserCall::BrowserCallClient</name>
    <message><source>#TIP_SWITCH_ACCOUNT_CONTENT</source><translation>The account %1 used by you now is different from your CRM account. Please log in again after logging out.</translation></message>
    <message><source>#TIP_ACCOUNT_COMFIRM</source><translation>Got it</translation></message>
</context>
</TS>
