::Z:
@echo off
rem Network restore: copies the backup on the network drive back into the demo folder.
rem Network Save writes the drive name and a colon over every "Z:" in this file.
if not exist Z:\ZelquinBackup\demo\ (
    echo There is no backup on the network drive Z:. 1>&2
    exit /b 2
)
echo Restoring the demo folder from Z:\ZelquinBackup
xcopy "Z:\ZelquinBackup\demo" "%~dp0demo\" /e /i /y
if errorlevel 1 exit /b 1
