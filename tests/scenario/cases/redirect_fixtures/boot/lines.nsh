say first > s1.txt
say second >>a s2.txt
give 3 > s3.txt
say after
complain err 2>> s4.txt
