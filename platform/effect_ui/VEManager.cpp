/*
 * Makes the detection dialog and the beauty settings window and remembers the last one of each, so
 * that later AddSubPage and SetPreviewSource calls act on it. A window is therefore created first
 * and filled in or adjusted afterwards. One manager, made on first use, serves the whole program.
 */
#include "BeautySettingsWindow.h"
#include "VEDialog.h"
#include "render/RenderSource.h"

#include <QPointer>

namespace {

class VEManager : public IVEManager
{
public:
    IVEDialog* CreateDetectDialog(int kind, int mode, QWidget* parent, const QString& title, int) override
    {
        if (m_refuse || kind != 0) {
            return nullptr;
        }
        auto* dialog = new effectui::DetectDialog(parent, title);
        // Matters when the dialog is shown by other means than Exec, which sets window modality
        // itself.
        dialog->setModal(mode == 1);
        m_last = dialog;
        return dialog;
    }
    void SetFlag(int flag, IVEStartHook* hook) override
    {
        if (flag == 1) {
            m_armed = hook;
        }
    }
    IVEStartHook* GetStartHook() override { return nullptr; }
    void AddSubPage(IVESubUI* page, int withPreview) override
    {
        if (m_last) {
            m_last->AddPage(page, withPreview == 1);
        }
    }
    void SetRefuseDialogs(bool refuse) override { m_refuse = refuse; }

    // Affects windows made later; an existing one keeps the store it was given.
    void SetSettingsStore(std::shared_ptr<IVESettingsStore> store) override { m_store = std::move(store); }
    IVESettingsWindow* CreateSettingsWindow(int kind, int mode, QWidget* parent, const QString& text,
                                            int) override
    {
        if (m_refuse || kind != 1 || !m_store) {
            return nullptr;
        }
        auto* window = new effectui::BeautySettingsWindow(parent, text, m_store);
        // Mode 0 is modal; Run makes it so, to its window.
        (void)mode;
        m_lastSettings = window;
        return window;
    }
    void SetPreviewSource(int flag) override
    {
        if (m_lastSettings) {
            m_lastSettings->SetPreviewShown(flag == 1);
        }
    }
    bool HasPreviewSource() override { return render::HasRenderSource(); }

private:
    std::shared_ptr<IVESettingsStore> m_store;
    // Both pointers clear themselves when the caller deletes the window, after which calls meant
    // for it do nothing.
    QPointer<effectui::BeautySettingsWindow> m_lastSettings;
    QPointer<effectui::DetectDialog> m_last;
    IVEStartHook* m_armed = nullptr;
    bool m_refuse = false;
};

} // namespace

std::shared_ptr<IVEManager> IVEManager::instance()
{
    static const std::shared_ptr<IVEManager> manager = std::make_shared<VEManager>();
    return manager;
}
