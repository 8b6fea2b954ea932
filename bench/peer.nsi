; The peer of the benchmarks: an ordinary NSIS uninstaller doing the
; uninstaller's job. makensis builds a writer from this script; the writer, run
; once under Wine, writes the uninstaller itself (PEER_NAME, beside it) and quits.
;
;   makensis -DWRITER_OUT=writer.exe -DPEER_NAME=peer-uninstall.exe peer.nsi

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
Name "Tessarine"
OutFile "${WRITER_OUT}"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"
UninstallCaption "Удаление Tessarine (NSIS)"
UninstallButtonText "Удалить"
ShowUninstDetails hide

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessarine"

UninstPage uninstConfirm
UninstPage instfiles

Section
SectionEnd

Function .onInit
    WriteUninstaller "$EXEDIR\${PEER_NAME}"
    Quit
FunctionEnd

Section "Uninstall"
    ReadRegStr $0 HKCU "${KEY}" "DisplayIcon"
    ReadRegStr $1 HKCU "${KEY}" "InstallLocation"
retry:
    ClearErrors
    Delete "$0"
    IfErrors 0 deleted
        MessageBox MB_OK "У вас запущен лаунчер! Закройте приложение для его удаления"
        Goto retry
deleted:
    DeleteRegKey HKCU "${KEY}"
    RMDir /r "$APPDATA\.minecraft"
    StrCmp "$1" "" +2
        RMDir /r "$1"
    Delete "$DESKTOP\Tessarine.lnk"
SectionEnd
