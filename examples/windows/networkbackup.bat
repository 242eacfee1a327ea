@echo off
rem Network backup: copies the demo folder to the share bbb on the host aaa.
rem This is the template that Reset copies back. Network Save writes the host name
rem over every "aaa" and the drive name over every "bbb".
if not exist \\aaa\bbb\ (
    echo The share \\aaa\bbb cannot be reached. 1>&2
    exit /b 2
)
echo Backing up the demo folder to \\aaa\bbb\ZelquinBackup
xcopy "%~dp0demo" "\\aaa\bbb\ZelquinBackup\demo\" /e /i /y
if errorlevel 1 exit /b 1
