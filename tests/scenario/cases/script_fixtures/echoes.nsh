echo outer %1 %uefishellversion%
echooff.nsh
echo outer after the inner script
