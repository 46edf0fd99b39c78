/*
 * Builds a fresh main window for each test on reset shared state and a temporary system root, and
 * replaces the program's dialogs with handlers that record each request and answer from the
 * fixture's members. A test sets the answers, triggers a menu action and then checks what was
 * recorded. The resets and handlers come before the window is made, so that it starts without
 * anything from an earlier test.
 */
#pragma once
// A headless main window for the export and saved-configuration tests, with
// the dialogs answered by the test.
#include "main/graph.h"
#include "main/history.h"
#include "main/hlavneOkno.h"
#include "shared/dialogs.h"
#include "shared/messages.h"
#include "sysinfo/sysinfo.h"

#include <QAction>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        ResetGraphViewState();
        HistoryIndex = 0;
        ASSERT_TRUE(root.isValid());
        SetSystemRoot(root.path());
        Thlokno::CreateToolWindowsOnShow = false;
        // The handler reads the answer when it is called, so a test can change it between two
        // triggers.
        valmo::Dialogs().message = [this](const valmo::MessageRequest& r) {
            messages.push_back(r);
            return answer;
        };
        valmo::Dialogs().saveFile = [this](const valmo::SaveFileRequest& r) {
            saveRequests.push_back(r);
            return chosenFile;
        };
        valmo::Dialogs().openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        w = std::make_unique<Thlokno>();
    }

    void TearDown() override
    {
        // The window goes first, while its handlers are still in place; they hold a pointer to
        // this fixture and must not outlive it.
        w.reset();
        valmo::ResetDialogs();
        SetSystemRoot(QString());
        CameraWindowHandle = nullptr;
        Thlokno::CreateToolWindowsOnShow = true;
        ResetSharedState();
    }

    QAction* action(const char* name) const
    {
        auto* a = w->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    template <typename T>
    T* child(const char* name) const
    {
        auto* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    QTemporaryDir root;
    std::unique_ptr<Thlokno> w;
    std::vector<valmo::MessageRequest> messages;
    QMessageBox::StandardButton answer = QMessageBox::No;
    std::vector<valmo::SaveFileRequest> saveRequests;
    QString chosenFile;  // the save dialog's answer; empty: cancelled
    std::vector<QUrl> opened;
};
