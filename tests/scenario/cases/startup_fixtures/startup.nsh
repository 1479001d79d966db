say startup.nsh runs, %0 stays: %0
exit /b 4
say not reached
