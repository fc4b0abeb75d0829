#pragma once

#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"

#include <gtest/gtest.h>

// Starts the back-end stand-in on loopback and points this process's
// profile at it (plain HTTP), as the demo does for the client.
inline ::testing::AssertionResult StartStandIn(testsupport::BackendProcess& backend)
{
    if (!backend.Start()) {
        return ::testing::AssertionFailure() << backend.Error().toStdString();
    }
    standin::Settings settings;
    settings.ports.http = backend.HttpPort();
    settings.ports.signalling = backend.SignallingPort();
    QString error;
    if (!standin::Write(settings, &error)) {
        return ::testing::AssertionFailure() << error.toStdString();
    }
    return ::testing::AssertionSuccess();
}
