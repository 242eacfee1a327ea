:: E:
@echo off
rem Restore (local mode): copies the backup on the drive back into the demo folder.
rem Save writes the entered drive letter over every "E:" in this file.
if not exist E:\ZelquinBackup\demo\ (
    echo There is no backup on drive E:. 1>&2
    exit /b 2
)
echo Restoring the demo folder from E:\ZelquinBackup
xcopy "E:\ZelquinBackup\demo" "%~dp0demo\" /e /i /y
if errorlevel 1 exit /b 1
