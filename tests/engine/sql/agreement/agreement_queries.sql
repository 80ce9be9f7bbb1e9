-- Queries both grammars read alike, run on the rows of agreement_data.sql.
-- A SELECT's rows are compared as a multiset, or as a list when its ORDER BY
-- fixes the order; any other statement runs in both before the queries
-- after it. One statement per line.
--
-- Left out, where the two languages differ by design:
--   TOP n / LIMIT n, INTERSECT ALL and EXCEPT ALL: one language only;
--   AVG and SUM over no rows of integers: the result types differ;
--   ORDER BY a column that a LEFT JOIN fills with NULL: NULLs sort apart.

-- Ranges and comparisons
SELECT id, name FROM emp WHERE salary > 2000;
SELECT id FROM emp WHERE salary >= 1000.25 AND salary <= 2000.25;
SELECT id, grade FROM emp WHERE grade <> 3;
SELECT id FROM emp WHERE dept = 4;
SELECT id FROM emp WHERE dept < 3 OR grade = 5;
SELECT id FROM emp WHERE NOT (dept = 2 OR dept = 3);
SELECT id FROM emp WHERE name > 'M' AND name < 'S';
SELECT id FROM emp WHERE id >= 55;
SELECT id FROM emp WHERE id = 17;
SELECT name FROM emp WHERE id < 0;
-- BETWEEN and IN lists
SELECT id FROM emp WHERE salary BETWEEN 1500 AND 2500;
SELECT id FROM emp WHERE dept NOT BETWEEN 2 AND 7;
SELECT id FROM emp WHERE grade IN (1, 3, 5);
SELECT id FROM emp WHERE name IN ('Ana1', 'Rosa3', 'Juan7', 'nobody');
SELECT id FROM emp WHERE dept NOT IN (1, 2, 3, 4);
-- LIKE, case-sensitive
SELECT id, name FROM emp WHERE name LIKE 'M%';
SELECT id FROM emp WHERE name LIKE '%x%';
SELECT id FROM emp WHERE name LIKE '_a%';
SELECT id FROM emp WHERE name NOT LIKE '%1';
SELECT pid FROM proj WHERE code LIKE 'PA%' AND hours > 10;
-- IN sub-selects
SELECT id FROM emp WHERE dept IN (SELECT id FROM dept WHERE region = 1);
SELECT id FROM emp WHERE id NOT IN (SELECT emp FROM proj);
SELECT pid FROM proj WHERE emp IN (SELECT id FROM emp WHERE grade > 3) AND hours < 30;
SELECT dname FROM dept WHERE id IN (SELECT dept FROM emp WHERE salary > 3000);
-- Expressions in the select list
SELECT id, salary * 2, grade + dept FROM emp WHERE grade = 2;
SELECT pid, hours - 1 FROM proj WHERE hours * 2 > 50;
-- ORDER BY
SELECT id, name FROM emp ORDER BY name, id;
SELECT id, salary FROM emp WHERE grade = 1 ORDER BY salary DESC, id;
SELECT pid, hours FROM proj ORDER BY hours, pid DESC;
SELECT name, id FROM emp WHERE dept = 5 ORDER BY id DESC;
-- DISTINCT
SELECT DISTINCT dept FROM emp;
SELECT DISTINCT grade, dept FROM emp WHERE salary > 1000;
SELECT DISTINCT code FROM proj ORDER BY code;
-- Inner joins on indexed and unindexed fields, up to three tables
SELECT e.id, d.dname FROM emp e INNER JOIN dept d ON e.dept = d.id;
SELECT e.id, d.dname FROM emp e, dept d WHERE e.dept = d.id AND d.region = 2;
SELECT p.pid, e.name FROM proj p INNER JOIN emp e ON p.emp = e.id WHERE e.grade >= 3;
SELECT e.id, p.pid FROM emp e INNER JOIN proj p ON e.id = p.emp;
SELECT e.name, d.dname, r.rname FROM emp e INNER JOIN dept d ON e.dept = d.id INNER JOIN region r ON d.region = r.id;
SELECT e.id, r.rname FROM emp e, dept d, region r WHERE e.dept = d.id AND d.region = r.id AND e.salary > 2500;
SELECT d.dname, p.pid FROM dept d INNER JOIN emp e ON e.dept = d.id INNER JOIN proj p ON p.emp = e.id WHERE p.hours > 20;
SELECT a.id, b.id FROM emp a INNER JOIN emp b ON a.grade = b.grade WHERE a.dept = 1 AND b.dept = 2;
-- Left outer joins
SELECT e.id, d.dname FROM emp e LEFT OUTER JOIN dept d ON e.dept = d.id;
SELECT r.rname, d.dname FROM region r LEFT OUTER JOIN dept d ON d.region = r.id;
SELECT e.id, p.pid FROM emp e LEFT OUTER JOIN proj p ON p.emp = e.id WHERE e.dept = 3;
SELECT r.rname, d.dname, e.id FROM region r LEFT OUTER JOIN dept d ON d.region = r.id LEFT OUTER JOIN emp e ON e.dept = d.id;
SELECT d.dname, e.name FROM dept d LEFT OUTER JOIN emp e ON e.dept = d.id AND e.grade = 5;
-- GROUP BY and HAVING
SELECT dept, COUNT(*) FROM emp GROUP BY dept;
SELECT dept, SUM(grade), MIN(salary), MAX(salary) FROM emp GROUP BY dept;
SELECT grade, AVG(salary) FROM emp GROUP BY grade;
SELECT dept, COUNT(*) FROM emp GROUP BY dept HAVING COUNT(*) > 6;
SELECT grade, MIN(name), MAX(name) FROM emp WHERE dept < 6 GROUP BY grade;
SELECT d.dname, COUNT(*), SUM(e.salary) FROM emp e INNER JOIN dept d ON e.dept = d.id GROUP BY d.dname;
SELECT emp, SUM(hours) FROM proj GROUP BY emp HAVING SUM(hours) > 30;
SELECT COUNT(*), SUM(hours), MIN(code), MAX(hours) FROM proj;
SELECT COUNT(*) FROM emp WHERE dept IN (SELECT id FROM dept WHERE region = 3);
SELECT MIN(name), MAX(name) FROM emp;
SELECT AVG(salary) FROM emp WHERE grade = 4;
-- Set operations
SELECT dept FROM emp UNION SELECT id FROM dept;
SELECT dept FROM emp WHERE grade = 1 UNION ALL SELECT dept FROM emp WHERE grade = 2;
SELECT dept FROM emp INTERSECT SELECT id FROM dept WHERE region = 1;
SELECT id FROM dept EXCEPT SELECT dept FROM emp WHERE grade > 2;
SELECT grade FROM emp WHERE dept = 1 UNION SELECT grade FROM emp WHERE dept = 2 EXCEPT SELECT grade FROM emp WHERE dept = 3;
-- Changes in both, then the same kinds of queries
INSERT INTO hist SELECT id, grade, name FROM emp WHERE salary > 2000;
INSERT INTO hist (emp, grade, note) VALUES (99, 1, 'manual');
SELECT emp, grade, note FROM hist;
SELECT grade, COUNT(*) FROM hist GROUP BY grade;
UPDATE emp SET salary = salary + 100, grade = grade + 1 WHERE dept = 2;
UPDATE emp SET dept = dept + 10 WHERE grade >= 5;
UPDATE proj SET hours = hours * 2 WHERE emp IN (SELECT id FROM emp WHERE dept > 10);
SELECT id, salary, grade, dept FROM emp WHERE dept = 2 OR dept > 10;
SELECT dept, COUNT(*), SUM(salary) FROM emp GROUP BY dept;
SELECT pid, hours FROM proj WHERE hours > 40;
DELETE FROM proj WHERE hours > 60;
DELETE FROM emp WHERE dept > 10 AND salary < 2000;
DELETE FROM hist WHERE grade IN (SELECT grade FROM emp WHERE dept = 1);
SELECT id FROM emp WHERE dept > 10;
SELECT e.id, p.pid FROM emp e LEFT OUTER JOIN proj p ON p.emp = e.id WHERE e.grade = 4;
SELECT COUNT(*) FROM proj;
SELECT emp, grade FROM hist ORDER BY emp, grade;
SELECT DISTINCT grade FROM emp UNION SELECT grade FROM hist;
