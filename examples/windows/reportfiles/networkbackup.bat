@echo off
rem Network backup: copies the demo folder to the share bbb on the host aaa.
rem This is the template that Reset copies back. Network Save writes the host name
rem over every "aaa" and the drive name over every "bbb".
rem pushd reaches the share or fails: no "if exist" tells a share's root in every cmd.
pushd \\aaa\bbb 2>nul
if errorlevel 1 (
    echo The share \\aaa\bbb cannot be reached. 1>&2
    exit /b 2
)
popd
echo Backing up the demo folder to \\aaa\bbb\ZelquinBackup
xcopy "%~dp0demo" "\\aaa\bbb\ZelquinBackup\demo\" /e /i /y
if errorlevel 1 exit /b 1
