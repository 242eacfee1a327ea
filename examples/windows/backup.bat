:: E:
@echo off
rem Backup (local mode): copies the demo folder to the backup drive.
rem Save writes the entered drive letter over every "E:" in this file.
rem "E:\NUL" is there whenever the drive is; Wine's cmd finds no drive's root "E:\".
if not exist E:\NUL (
    echo The backup drive E: is not there. 1>&2
    exit /b 2
)
echo Backing up the demo folder to E:\ZelquinBackup
xcopy "%~dp0demo" "E:\ZelquinBackup\demo\" /e /i /y
if errorlevel 1 exit /b 1
