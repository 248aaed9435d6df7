#pragma once
// What the scan, update, compare, playback and file windows need of the main window, without
// knowing its class. The main window implements it.

#include <QString>
#include <memory>

class QWidget;

namespace tv {

class DataSource;
class Recordset;

class MainHost {
public:
    virtual ~MainHost() = default;
    virtual QWidget *hostWindow() = 0;
    virtual DataSource &catalogueSource() = 0;  // dattabData
    virtual std::shared_ptr<Recordset> currentRecordset() = 0;
    virtual void p_RefreshData() = 0;
    virtual void p_CheckDataForm() = 0;
    // A progress window (scan, update, compare) opens or closes: minimise/restore the main
    // window, switch its toolbar and the menus "&File", "&Edit", "&Options" off/on, and set or
    // clear bProcessActive.
    virtual void setProcessWindowOpen(bool open) = 0;
    // After a progress window has closed and the catalogue was read again: find mode ends as
    // its own command ends it, so nothing takes the whole catalogue for a found set.
    virtual void endFindMode() {}
    virtual void p_PlaymodeBtnDisable() = 0;
    virtual void p_PlaymodeBtnEnable() = 0;
    virtual void setWindowCaption(const QString &caption) = 0;
    // Play mode (bMode) and its "TogglePlayMode" button: pressed or released from code, with
    // bMode following; nothing else runs. The main window's own members of these names serve.
    virtual bool bMode() const { return false; }
    virtual void setPlayModeButton(bool pressed) { (void)pressed; }
};

}  // namespace tv
